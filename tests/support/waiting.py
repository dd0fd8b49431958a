"""Bounded waits and failures shared by the test scripts that drive real windows.

A wait is a hang guard, never an assertion about speed.
"""
import time


class Failure(Exception):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


def wait_for(pred, what, timeout, interval=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = pred()
        if value:
            return value
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)
