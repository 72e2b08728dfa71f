# Stages the add-on folder and zips it: run by the tintrix_blender target (blender/CMakeLists.txt).
# The native files are stripped copies whose run path is $ORIGIN alone, so the folder works wherever
# Blender unpacks it; the system's libraries (OpenImageIO, OpenColorIO) come from the system.
string(REPLACE "|" ";" NATIVE "${NATIVE}")
file(REMOVE_RECURSE ${STAGE})
set(addon ${STAGE}/tintrix_blender)
file(GLOB sources ${SOURCE}/*.py)
file(COPY ${sources} DESTINATION ${addon})
file(MAKE_DIRECTORY ${addon}/native)
foreach(library ${NATIVE})
  get_filename_component(name ${library} NAME)
  file(COPY_FILE ${library} ${addon}/native/${name})
  # Without the debugging information, which names the folders the build ran in (and is most of
  # the size); the symbols the libraries link by stay.
  execute_process(COMMAND ${STRIP} --strip-unneeded ${addon}/native/${name} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${STRIP} could not strip ${name}")
  endif()
  execute_process(COMMAND ${PATCHELF} --set-rpath $ORIGIN ${addon}/native/${name} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "patchelf could not set the run path of ${name}")
  endif()
endforeach()
file(COPY_FILE ${CONFIG} ${addon}/native/tintrix.ocio)
file(WRITE ${addon}/native/BUILT_FOR "${PYTHON_VERSION}\n")
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip tintrix_blender WORKING_DIRECTORY ${STAGE}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
