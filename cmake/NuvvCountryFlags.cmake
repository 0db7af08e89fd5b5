# nuvv_add_country_flags(<target> <country table source> <globe picture>)
#
# The country flags are Debian's ISO flag pictures (package iso-flags-svg), one for every
# code of the built-in country table that has one; a code without a picture shows the
# globe. The resource file lists them by absolute path under the names the program reads:
# "flags-svg/<lower-case code>.svg" and "global_40x30.svg", prefix "/nuvv_core/backend/resources".
find_path(NUVV_ISO_FLAGS_DIR de.svg PATHS /usr/share/iso-flags-svg/country-4x3 NO_DEFAULT_PATH REQUIRED
          DOC "Debian's 4:3 ISO country flags (iso-flags-svg)")

function(nuvv_add_country_flags target table globe)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    file(STRINGS ${table} rows REGEX "\\{\"[A-Z][A-Z]\",")
    set(codes)
    foreach(row IN LISTS rows)
        string(REGEX MATCH "\\{\"([A-Z][A-Z])\"," found "${row}")
        string(TOLOWER "${CMAKE_MATCH_1}" code)
        if(EXISTS ${NUVV_ISO_FLAGS_DIR}/${code}.svg)
            list(APPEND codes ${code})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES codes)
    list(SORT codes)
    set(files "        <file alias=\"global_40x30.svg\">${globe}</file>\n")
    foreach(code IN LISTS codes)
        string(APPEND files "        <file alias=\"flags-svg/${code}.svg\">${NUVV_ISO_FLAGS_DIR}/${code}.svg</file>\n")
    endforeach()
    # The name gives the resource its initialiser, Q_INIT_RESOURCE(nuvv_core_flags).
    set(qrc ${CMAKE_CURRENT_BINARY_DIR}/nuvv_core_flags.qrc)
    file(CONFIGURE OUTPUT ${qrc} CONTENT
         "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/nuvv_core/backend/resources\">\n${files}    </qresource>\n</RCC>\n"
         @ONLY)
    # Packed straight into an object file: a C++ array of every picture took seconds to compile.
    qt5_add_big_resources(objects ${qrc})
    target_sources(${target} PRIVATE ${objects})
endfunction()
