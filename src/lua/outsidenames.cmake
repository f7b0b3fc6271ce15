# Methods bound with tolua_outside call a C++ function of another name ("cname @ LuaName"); the
# generator names that C++ function in the "invalid 'self'" error. This rewrites the generated
# file so the error names the method as scripts know it, and makes its number-to-integer
# conversions defined for every number a script can pass.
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
# A script's number stored in an integer field or parameter goes through the bindings' own
# conversions: the generator's plain cast of a number outside the type's range is undefined.
string(REGEX REPLACE "\\(\\(int\\)  tolua_tonumber\\(([^()]*)\\)\\)" "(luaToInt(tolua_tonumber(\\1)))"
       code "${code}")
string(REGEX REPLACE "\\(\\(unsigned short\\)  tolua_tonumber\\(([^()]*)\\)\\)"
       "(luaToUnsignedShort(tolua_tonumber(\\1)))" code "${code}")
file(WRITE ${OUT} "#include \"lua/luaconvert.h\"\n${code}")
