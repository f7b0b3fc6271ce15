// Packers of the authentication service's records. Each record is a table of fields by memory
// offset, walked by one routine in wire order for both directions.
#include <cstdio>
#include <cstring>

#include "dorv/auth.h"

namespace {

enum class Kind : uint8_t {
  Signed,    // a 32-bit signed word at the offset, `width` bits on the wire
  Unsigned,  // a 32-bit unsigned word at the offset
  Byte,      // one byte at the offset, `width` bits on the wire
  Text,      // `width` bytes at the offset
  Counted,   // a text at the offset whose length is the signed word at `lengthAt`; `width` is its area
  Zero,      // after unpacking: a zero byte at the offset
  Counted0,  // after unpacking: a zero byte after the counted text at the offset (length at `lengthAt`)
  Set,       // after unpacking: the byte at the offset becomes `width`
};

struct Field {
  Kind kind;
  uint16_t offset;
  uint16_t width;
  uint16_t lengthAt = 0;
};

constexpr Field kLogin[] = {
    {Kind::Signed, 0, 32}, {Kind::Unsigned, 4, 32}, {Kind::Unsigned, 8, 8}, {Kind::Unsigned, 12, 32},
    {Kind::Set, 16, 1}, {Kind::Zero, 17, 0}, {Kind::Zero, 34, 0},
};
constexpr Field kLoginNamed[] = {
    {Kind::Signed, 0, 32}, {Kind::Unsigned, 4, 32}, {Kind::Unsigned, 8, 8}, {Kind::Unsigned, 12, 32},
    {Kind::Text, 17, 16}, {Kind::Text, 34, 33},
    {Kind::Set, 16, 2}, {Kind::Zero, 32, 0}, {Kind::Zero, 66, 0},
};
constexpr Field kVersion[] = {
    {Kind::Signed, 0, 32}, {Kind::Signed, 4, 32}, {Kind::Signed, 8, 32}, {Kind::Signed, 12, 32},
    {Kind::Signed, 20, 32}, {Kind::Text, 16, 4},
};
#define CREDENTIALS_HEAD                                                                          \
  {Kind::Text, 0, 16}, {Kind::Text, 17, 33}, {Kind::Signed, 68, 32}, {Kind::Signed, 52, 32},      \
      {Kind::Unsigned, 56, 32}, {Kind::Signed, 60, 32}, {Kind::Unsigned, 64, 32},                 \
      {Kind::Signed, 72, 32}, {Kind::Counted, 76, AuthCredentialsRecord::kTextCapacity, 72}
constexpr Field kCredentials[] = {
    CREDENTIALS_HEAD, {Kind::Unsigned, 332, 32},
    {Kind::Zero, 15, 0}, {Kind::Zero, 49, 0}, {Kind::Counted0, 76, 0, 72},
};
constexpr Field kCredentialsExt[] = {
    CREDENTIALS_HEAD, {Kind::Byte, 336, 8}, {Kind::Text, 337, 33}, {Kind::Text, 371, 33}, {Kind::Unsigned, 332, 32},
    {Kind::Zero, 15, 0}, {Kind::Zero, 49, 0}, {Kind::Counted0, 76, 0, 72}, {Kind::Zero, 369, 0}, {Kind::Zero, 403, 0},
};
#undef CREDENTIALS_HEAD
constexpr Field kAppLaunch[] = {
    {Kind::Signed, 8, 32}, {Kind::Signed, 12, 32}, {Kind::Signed, 36, 32},
    {Kind::Counted, 44, APP_LAUNCH::kDataCapacity, 36},
    {Kind::Unsigned, 20, 32}, {Kind::Unsigned, 24, 32}, {Kind::Unsigned, 28, 32}, {Kind::Unsigned, 16, 32},
    {Kind::Signed, 32, 32}, {Kind::Text, 40, 4}, {Kind::Unsigned, 300, 32}, {Kind::Signed, 304, 32},
    {Kind::Counted0, 44, 0, 36},
};
constexpr Field kNames[] = {
    {Kind::Signed, 4, 32}, {Kind::Unsigned, 0, 32}, {Kind::Text, 8, 33}, {Kind::Text, 42, 33},
    {Kind::Zero, 40, 0}, {Kind::Zero, 74, 0},
};
constexpr Field kTriple[] = {{Kind::Signed, 0, 32}, {Kind::Unsigned, 4, 32}, {Kind::Unsigned, 8, 32}};
constexpr Field kQuadHead[] = {{Kind::Unsigned, 0, 32}, {Kind::Signed, 4, 32}, {Kind::Unsigned, 8, 32}};
constexpr Field kSeven[] = {
    {Kind::Unsigned, 0, 32}, {Kind::Unsigned, 4, 32}, {Kind::Unsigned, 8, 32}, {Kind::Unsigned, 12, 32},
    {Kind::Unsigned, 16, 32}, {Kind::Unsigned, 24, 32}, {Kind::Unsigned, 20, 32}, {Kind::Text, 28, 16},
};
constexpr Field kWord[] = {{Kind::Unsigned, 0, 32}};
constexpr Field kMixed[] = {
    {Kind::Unsigned, 0, 32}, {Kind::Text, 8, 14}, {Kind::Unsigned, 24, 32}, {Kind::Unsigned, 4, 32},
    {Kind::Unsigned, 28, 32}, {Kind::Unsigned, 32, 32},
};

int refuse(const char* what, int length)
{
  std::fprintf(stderr, "[dorvPackAuth] %s: text length %d does not fit its record; refused\n", what, length);
  dorvSetError(DORV_EINVAL);
  return -DORV_EINVAL;
}

// Walks a field table in wire order; `what` names the record in a refusal's log line.
template <size_t N>
int walk(const Field (&table)[N], int direction, DorvBuffer buf, int pos, void* record, const char* what)
{
  uint8_t* base = static_cast<uint8_t*>(record);
  const bool unpacking = direction != 1;
  for (const Field& f : table) {
    uint8_t* at = base + f.offset;
    switch (f.kind) {
    case Kind::Signed: {
      int32_t v;
      std::memcpy(&v, at, 4);
      pos = dorvPackInt32(direction, buf, pos, &v, f.width);
      if (unpacking && pos >= 0)
        std::memcpy(at, &v, 4);
      break;
    }
    case Kind::Unsigned: {
      uint32_t v;
      std::memcpy(&v, at, 4);
      pos = dorvPackU32(direction, buf, pos, &v, f.width);
      if (unpacking && pos >= 0)
        std::memcpy(at, &v, 4);
      break;
    }
    case Kind::Byte:
      pos = dorvPackU8(direction, buf, pos, at, f.width);
      break;
    case Kind::Text:
      pos = dorvPackBytes(direction, buf, pos, at, f.width);
      break;
    case Kind::Counted: {
      int32_t n;
      std::memcpy(&n, base + f.lengthAt, 4);
      // The text and its terminating zero must fit the record's area, whichever way it travels.
      if (pos >= 0 && (n < 0 || n >= f.width))
        return refuse(what, n);
      pos = dorvPackBytes(direction, buf, pos, at, n);
      break;
    }
    case Kind::Zero:
      if (unpacking && pos >= 0)
        *at = 0;
      break;
    case Kind::Counted0:
      if (unpacking && pos >= 0) {
        int32_t n;
        std::memcpy(&n, base + f.lengthAt, 4);
        at[n] = 0;
      }
      break;
    case Kind::Set:
      if (unpacking && pos >= 0)
        *at = static_cast<uint8_t>(f.width);
      break;
    }
  }
  return pos;
}

}  // namespace

int dorvPackAuthLogin(int direction, DorvBuffer buf, int pos, void* record, int)
{
  return record ? walk(kLogin, direction, buf, pos, record, "login") : 0;
}

int dorvPackAuthLoginNamed(int direction, DorvBuffer buf, int pos, void* record, int)
{
  return record ? walk(kLoginNamed, direction, buf, pos, record, "named login") : 0;
}

int dorvPackAuthVersion(int direction, DorvBuffer buf, int pos, void* record, int)
{
  return record ? walk(kVersion, direction, buf, pos, record, "version") : 0;
}

int dorvPackAuthCredentials(int direction, DorvBuffer buf, int pos, void* record, int)
{
  return record ? walk(kCredentials, direction, buf, pos, record, "credentials") : -DORV_EINVAL;
}

int dorvPackAuthCredentialsExt(int direction, DorvBuffer buf, int pos, void* record, int)
{
  return record ? walk(kCredentialsExt, direction, buf, pos, record, "extended credentials") : -DORV_EINVAL;
}

int dorvPackAuthReply(int direction, DorvBuffer buf, int pos, void* record, int)
{
  return record ? walk(kAppLaunch, direction, buf, pos, record, "APP_LAUNCH") : -DORV_EINVAL;
}

int dorvPackAuthNames(int direction, DorvBuffer buf, int pos, void* record, int)
{
  return record ? walk(kNames, direction, buf, pos, record, "names") : 0;
}

int dorvPackAuthTriple(int direction, DorvBuffer buf, int pos, void* record, int)
{
  return record ? walk(kTriple, direction, buf, pos, record, "triple") : -DORV_EINVAL;
}

int dorvPackAuthQuad(int direction, DorvBuffer buf, int pos, void* record, int endBits)
{
  if (!record)
    return 0;
  pos = walk(kQuadHead, direction, buf, pos, record, "quad");
  int32_t* fourth = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(record) + 12);
  if (pos < 0)
    return pos;
  if (direction == 1 || buf.limit > endBits)
    return dorvPackInt32(direction, buf, pos, fourth, 32);
  *fourth = 0;
  return pos;
}

int dorvPackAuthSeven(int direction, DorvBuffer buf, int pos, void* record, int)
{
  return record ? walk(kSeven, direction, buf, pos, record, "seven") : 0;
}

int dorvPackAuthWord(int direction, DorvBuffer buf, int pos, void* record, int)
{
  return record ? walk(kWord, direction, buf, pos, record, "word") : -DORV_EINVAL;
}

int dorvPackAuthWordAlt(int direction, DorvBuffer buf, int pos, void* record, int unused)
{
  return dorvPackAuthWord(direction, buf, pos, record, unused);
}

int dorvPackAuthPairs(void* record, int direction, ACTION_OBJECT* action)
{
  if (!record || !action)
    return -DORV_EINVAL;
  uint8_t* base = static_cast<uint8_t*>(record);
  uint32_t count;
  std::memcpy(&count, base, 4);
  int pos = dorvPackU32(direction, action->buffer, action->position, &count, 8);
  if (direction != 1 && pos >= 0)
    std::memcpy(base, &count, 4);
  for (uint32_t i = 0; i < count && i < 8 && pos >= 0; ++i) {
    uint32_t u;
    int32_t s;
    std::memcpy(&u, base + 4 + 4 * i, 4);
    std::memcpy(&s, base + 36 + 4 * i, 4);
    pos = dorvPackU32(direction, action->buffer, pos, &u, 8);
    pos = dorvPackInt32(direction, action->buffer, pos, &s, 8);
    if (direction != 1 && pos >= 0) {
      std::memcpy(base + 4 + 4 * i, &u, 4);
      std::memcpy(base + 36 + 4 * i, &s, 4);
    }
  }
  action->position = pos;
  return pos;
}

int dorvPackAuthMixed(void* record, int direction, ACTION_OBJECT* action)
{
  if (!record || !action)
    return -DORV_EINVAL;
  action->position = walk(kMixed, direction, action->buffer, action->position, record, "mixed");
  return action->position;
}
