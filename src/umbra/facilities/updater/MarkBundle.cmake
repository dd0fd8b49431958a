# umbra_mark_bundle(<target> <kind>): after <target> links, rewrite its
# installer-kind marker so that bundle_type() reports <kind>.
function(umbra_mark_bundle target kind)
  add_dependencies(${target} umbra_mark_bundle_tool)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:umbra_mark_bundle_tool> $<TARGET_FILE:${target}> ${kind}
    COMMENT "Marking ${target} as packaged for ${kind}"
    VERBATIM)
endfunction()
