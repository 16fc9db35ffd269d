# Run when the program is installed (cmake --install, cpack): writes the files that name the
# places the program is installed in, made for the prefix it is installed under, so the
# desktop entry starts the launcher by its absolute path whatever --prefix was given. They
# are written straight into the destination: two installations of one build at once (a
# package and a test's prefix) never share a file.
# Given: VELTROP_FILES, pairs of a template and the folder below the prefix it goes to (a
# manual page .1 is gzipped), and the folders below the prefix VELTROP_BINDIR,
# VELTROP_DATA_DIR, VELTROP_PROGRAM_DIR and VELTROP_DOC_DIR.
set(VELTROP_FULL_BINDIR "${CMAKE_INSTALL_PREFIX}/${VELTROP_BINDIR}")
set(VELTROP_FULL_DATA_DIR "${CMAKE_INSTALL_PREFIX}/${VELTROP_DATA_DIR}/data")
set(VELTROP_FULL_PROGRAM_DIR "${CMAKE_INSTALL_PREFIX}/${VELTROP_PROGRAM_DIR}")
set(VELTROP_FULL_DOC_DIR "${CMAKE_INSTALL_PREFIX}/${VELTROP_DOC_DIR}")
while(VELTROP_FILES)
    list(POP_FRONT VELTROP_FILES template folder)
    get_filename_component(name "${template}" NAME)
    string(REGEX REPLACE "\\.in$" "" name "${name}")
    set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${folder}/${name}")
    message(STATUS "Installing: ${target}")
    configure_file("${template}" "${target}" @ONLY)
    if(name MATCHES "\\.1$")
        # -n: no name or time in the archive, so the same page makes the same file.
        execute_process(COMMAND gzip -9nf "${target}" COMMAND_ERROR_IS_FATAL ANY)
        string(APPEND target ".gz")
    endif()
    file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
endwhile()
