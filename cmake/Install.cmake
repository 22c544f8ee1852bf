# The base library as a package for a game project's own CMake build. `cmake --install BUILD
# --prefix DIR` puts under DIR:
#   lib/libhybrid_FOLDER.a            one library per folder of src/ (static, built for the build's
#                                     machine: x86-64, or arm64 with the cross toolchain)
#   include/hybrid/FOLDER/...         their headers, included as "FOLDER/Header.h"
#   lib/cmake/hybrid/                 the package: targets hybrid::FOLDER with their include folder
#                                     and link dependencies (ours and the system libraries')
# and the game's build says find_package(hybrid REQUIRED) and links hybrid::launcher, hybrid::rtl,
# ... (tests/install builds such a consumer against an installed tree).
#
# Everything about installing is here. The libraries are those of HYBRID_SOURCE_FOLDERS that the
# build made; a system library that an installed target links is looked up again by the package
# (find_dependency for a CMake package, pkg-config for a module found with pkg_check_modules).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(HYBRID_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/hybrid)
set(HYBRID_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/hybrid)

function(hybrid_install_libraries)
  set(targets "")
  foreach(folder IN LISTS HYBRID_SOURCE_FOLDERS)
    if(NOT TARGET hybrid_${folder})
      continue()
    endif()
    list(APPEND targets hybrid_${folder})
    set_target_properties(hybrid_${folder} PROPERTIES EXPORT_NAME ${folder})
    # The headers need C++20; a consumer's build gets it from the target.
    target_compile_features(hybrid_${folder} PUBLIC cxx_std_20)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder}/ DESTINATION ${HYBRID_INSTALL_INCLUDEDIR}/${folder}
            FILES_MATCHING PATTERN "*.h")
  endforeach()
  install(TARGETS ${targets} EXPORT hybridTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${HYBRID_INSTALL_INCLUDEDIR})
  install(EXPORT hybridTargets NAMESPACE hybrid:: DESTINATION ${HYBRID_INSTALL_CMAKEDIR})

  # The system libraries the installed targets link, as the package must find them again.
  set(packages "")
  set(modules "")
  foreach(target IN LISTS targets)
    # A static library's users link what it links, privately or not.
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interfaceLinks ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interfaceLinks)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link MATCHES "^PkgConfig::(.+)$")
        set(prefix ${CMAKE_MATCH_1})
        list(APPEND modules "${prefix}=${${prefix}_MODULE_NAME}")
      elseif(link MATCHES "^([A-Za-z0-9_]+)::")
        list(APPEND packages ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(REMOVE_DUPLICATES modules)
  set(HYBRID_FIND_DEPENDENCIES "")
  foreach(package IN LISTS packages)
    string(APPEND HYBRID_FIND_DEPENDENCIES "find_dependency(${package})\n")
  endforeach()
  if(modules)
    string(APPEND HYBRID_FIND_DEPENDENCIES "find_dependency(PkgConfig)\n")
  endif()
  foreach(entry IN LISTS modules)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 prefix)
    list(GET entry 1 module)
    string(APPEND HYBRID_FIND_DEPENDENCIES "pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})\n")
  endforeach()

  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/hybridConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/hybridConfig.cmake
                                INSTALL_DESTINATION ${HYBRID_INSTALL_CMAKEDIR})
  install(FILES ${PROJECT_BINARY_DIR}/hybridConfig.cmake DESTINATION ${HYBRID_INSTALL_CMAKEDIR})
endfunction()
