# Methods bound with tolua_outside call a C++ function of another name ("cname @ LuaName"); the
# generator names that C++ function in the "invalid 'self'" error. This rewrites the generated
# file so the error names the method as scripts know it.
#   cmake -DPKG=<declaration file> -DIN=<generated file> -DOUT=<rewritten file> -P outsidenames.cmake
file(READ ${PKG} pkg)
file(READ ${IN} code)
string(REGEX MATCHALL "tolua_outside[^@;]*[ *&]([A-Za-z0-9_]+) @ ([A-Za-z0-9_]+)" pairs "${pkg}")
foreach(pair IN LISTS pairs)
  string(REGEX REPLACE ".*[ *&]([A-Za-z0-9_]+) @ ([A-Za-z0-9_]+)$" "\\1;\\2" names "${pair}")
  list(GET names 0 cname)
  list(GET names 1 luaname)
  string(REPLACE "invalid 'self' in function '${cname}'" "invalid 'self' in function '${luaname}'"
         code "${code}")
endforeach()
file(WRITE ${OUT} "${code}")
