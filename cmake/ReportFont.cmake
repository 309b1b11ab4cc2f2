# The printed report's face, made from the installed Noto Serif CJK collections by
# cmake/make_report_font.py (fontTools): the Simplified Chinese face without the radical and
# compatibility code points, renamed. Generated in the build tree and installed to share/usws; the
# output library looks in both places (and next to the program's ../share/usws) at run time.
include(GNUInstallDirs)
# The system's python3 first: it is the one python3-fonttools installs into.
find_program(USWS_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(USWS_PYTHON3 python3 REQUIRED)
execute_process(COMMAND ${USWS_PYTHON3} -c "import fontTools" RESULT_VARIABLE usws_fonttools_missing
                OUTPUT_QUIET ERROR_QUIET)
if(usws_fonttools_missing)
  message(FATAL_ERROR "python3-fonttools is needed to make the report font (scripts/setup.sh installs it)")
endif()
set(usws_noto_dirs /usr/share/fonts/opentype/noto /usr/share/fonts/opentype/noto-cjk)
find_file(USWS_NOTO_SERIF_REGULAR NotoSerifCJK-Regular.ttc PATHS ${usws_noto_dirs} NO_DEFAULT_PATH REQUIRED)
find_file(USWS_NOTO_SERIF_BOLD NotoSerifCJK-Bold.ttc PATHS ${usws_noto_dirs} NO_DEFAULT_PATH REQUIRED)

set(usws_font_dir ${CMAKE_BINARY_DIR}/share/usws)
set(usws_font_script ${CMAKE_SOURCE_DIR}/cmake/make_report_font.py)
set(usws_font_files)
foreach(style Regular Bold)
  string(TOUPPER ${style} upper)
  set(out ${usws_font_dir}/UswsReportSerif-${style}.otf)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${usws_font_dir}
    COMMAND ${USWS_PYTHON3} ${usws_font_script} ${USWS_NOTO_SERIF_${upper}} ${out}.tmp ${style}
    COMMAND ${CMAKE_COMMAND} -E rename ${out}.tmp ${out}
    DEPENDS ${usws_font_script} ${USWS_NOTO_SERIF_${upper}}
    COMMENT "Making the report font (${style})"
    VERBATIM)
  list(APPEND usws_font_files ${out})
endforeach()
set(usws_font_licence ${usws_font_dir}/UswsReportSerif-copyright)
add_custom_command(
  OUTPUT ${usws_font_licence}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${usws_font_dir}
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/fonts-noto-cjk/copyright ${usws_font_licence}
  VERBATIM)
add_custom_target(usws_report_font ALL DEPENDS ${usws_font_files} ${usws_font_licence})

add_dependencies(usws_output usws_report_font)
target_compile_definitions(usws_output PRIVATE USWS_FONT_BUILD_DIR="${usws_font_dir}"
                                               USWS_FONT_INSTALL_DIR="${CMAKE_INSTALL_FULL_DATADIR}/usws")
install(FILES ${usws_font_files} ${usws_font_licence} DESTINATION ${CMAKE_INSTALL_DATADIR}/usws)
