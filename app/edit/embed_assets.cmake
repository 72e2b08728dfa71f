# Writes OUTPUT, a C++ file holding each of the files in ASSETS (a ;-list) as bytes, with the file
# names and their MIME types, for edit_assets.h. Run as cmake -DOUTPUT=... -DASSETS=a|b|c -P this.
string(REPLACE "|" ";" ASSETS "${ASSETS}")
set(arrays "")
set(entries "")
set(i 0)
foreach(path IN LISTS ASSETS)
  get_filename_component(name "${path}" NAME)
  get_filename_component(ext "${path}" LAST_EXT)
  if(ext STREQUAL ".html")
    set(mime "text/html; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(mime "text/css; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(mime "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".png")
    set(mime "image/png")
  else()
    message(FATAL_ERROR "embed_assets: no MIME type known for ${name}")
  endif()
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kAsset${i}[] = {${bytes}0x00};\n")
  string(APPEND entries "    {\"${name}\", \"${mime}\", kAsset${i}, sizeof kAsset${i} - 1},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
"// Made by embed_assets.cmake from app/edit/assets; not to be edited.\n"
"#include \"app/edit/edit_assets.h\"\n\nnamespace {\n\n${arrays}\n"
"const EditAsset kAssets[] = {\n${entries}};\n\n}  // namespace\n\n"
"const EditAsset* FindEditAsset(const std::string& name) {\n"
"    for (const EditAsset& a : kAssets)\n"
"        if (name == a.name) return &a;\n"
"    return nullptr;\n"
"}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
