// Entropy coding shared by the section compressors and the texture plane coder: the byte-oriented
// range coder, the adaptive deferred-summation model with its escape, the bit-level arithmetic
// coder with its escape model, and the CRC-32 checksum.
//
// Every decoder here is bounded by its input: reading past the coded bytes yields zeros and sets
// `Overrun`; an impossible decode (a symbol outside a model's capacity, an empty alphabet) sets
// `Corrupt` and yields 0. Callers check the flags and reject the data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gr2 {

// ---------------------------------------------------------------- range coder
struct RangeEncoder {
  uint32_t Low = 0;
  uint32_t Range = 0;
  std::vector<uint8_t>* Out = nullptr;  // bytes written so far; the last one may still take a carry
  uint32_t Pending = 0;
  bool HaveLast = false;                // whether a byte that can take a carry has been written
};

struct RangeDecoder {
  uint32_t Low = 0;
  uint32_t Range = 0;
  const uint8_t* In = nullptr;
  const uint8_t* End = nullptr;
  uint32_t Unit = 0;
  uint32_t LastBit = 0;
  bool Overrun = false;
  bool Corrupt = false;
};

// The coder's state records under the names the texture plane coder's callers use.
using range_encoder = RangeEncoder;
using range_decoder = RangeDecoder;

void StartRangeEncoder(RangeEncoder& e, std::vector<uint8_t>& out);
void EncodeWithTotal(RangeEncoder& e, uint32_t cum, uint32_t freq, uint32_t total);
void EncodeWithShift(RangeEncoder& e, uint32_t cum, uint32_t freq, uint32_t shift, uint32_t total);
void EncodeUniformShift(RangeEncoder& e, uint32_t value, uint32_t shift, uint32_t count);
void EncodeUniform(RangeEncoder& e, uint32_t value, uint32_t count);
void FinishRangeEncoder(RangeEncoder& e);
// Stream length in bits once finished.
uint32_t RangeEncodedBits(const RangeEncoder& e);

// Starts reading the coded bytes [stream, end).
void StartRangeDecoder(RangeDecoder& d, const uint8_t* stream, const uint8_t* end);
uint32_t DecodeWithTotal(RangeDecoder& d, uint32_t total);
uint32_t DecodeWithShift(RangeDecoder& d, uint32_t shift, uint32_t total);
void DecodeUpdate(RangeDecoder& d, uint32_t cum, uint32_t freq, uint32_t total);
uint32_t DecodeUniformShift(RangeDecoder& d, uint32_t shift, uint32_t count);
uint32_t DecodeUniform(RangeDecoder& d, uint32_t count);

// The same decoder under the names the section decompressor's callers use.
inline void RangeDecoderStart(RangeDecoder& d, const uint8_t* stream, const uint8_t* end) {
  StartRangeDecoder(d, stream, end);
}
inline uint32_t RangeDecodeShifted(RangeDecoder& d, uint32_t shift, uint32_t cap) { return DecodeWithShift(d, shift, cap); }
inline void RangeDecodeUpdate(RangeDecoder& d, uint32_t low, uint32_t count, uint32_t total) {
  DecodeUpdate(d, low, count, total);
}
inline uint32_t RangeDecodeUniform(RangeDecoder& d, uint32_t n) { return DecodeUniform(d, n); }
inline uint32_t RangeDecodeBits(RangeDecoder& d, uint32_t shift, uint32_t n) { return DecodeUniformShift(d, shift, n); }

// ---------------------------------------------------------------- CRC-32 (reflected 0xEDB88320)
uint32_t Crc32Start();
uint32_t Crc32Update(uint32_t state, std::size_t length, const void* bytes);
uint32_t Crc32Finish(uint32_t state);
uint32_t Crc32(const void* bytes, std::size_t length);

// ---------------------------------------------------------------- deferred-summation model
// The adaptive model with an escape for symbols not seen before. Slot 0 is the escape.
struct DeferredModel {
  uint16_t Capacity = 0;
  uint32_t LargestValue = 0;
  uint16_t SymbolCount = 0;  // n
  uint16_t Total = 0;
  uint16_t TableCount = 0;   // m
  uint16_t RebuildAt = 0;
  uint16_t Interval = 0;
  uint16_t MaxInterval = 0;
  uint16_t RescaleLimit = 0;
  std::vector<uint16_t> Counts;  // Capacity + 1
  std::vector<uint16_t> Values;  // Capacity + 1
  std::vector<uint16_t> Table;   // Capacity + 7
  // Where a decode's search starts: SlotStart[b] is the slot whose table interval holds
  // 0x8000 + 256 b (the table's 64 equal spans, and its top); made with the table.
  uint16_t SlotStart[65] = {};
  std::vector<int32_t> SlotOf;   // encoder only: value -> slot, -1 when absent
  // The most symbols the model held before its last rescale: no slot past that (nor any table
  // entry past the next) has changed since the model was made, so making it again in the same
  // storage writes only the slots before.
  uint16_t Reached = 0;
};

// Result of a model decode that met a new symbol: the caller reads the value and calls AddNew.
constexpr int32_t kNewSymbol = -1;

// storageLimit bounds the slots kept when fewer symbols than the capacity can ever be coded
// (the model behaves the same; a stream that asks for more is corrupt).
void DeferredModelInit(DeferredModel& m, uint32_t largestValue, uint16_t capacity, bool forEncoding = false,
                       uint32_t storageLimit = UINT32_MAX);
// A fresh adaptive model for values 0 .. largest that holds up to `alphabet` distinct symbols.
inline void InitAdaptiveModel(DeferredModel& m, bool forEncoding, uint32_t largest, uint16_t alphabet) {
  DeferredModelInit(m, largest, alphabet, forEncoding);
}
int32_t DeferredModelDecode(DeferredModel& m, RangeDecoder& d);
// Stores the value of the symbol that the last decode or encode announced as new.
void DeferredModelAddNew(DeferredModel& m, uint16_t value);
// Codes a symbol; false when it is new: the caller then codes its value and calls AddNew.
bool DeferredModelEncode(DeferredModel& m, RangeEncoder& e, uint16_t value);

// Convenience: decode a symbol whose new values are coded uniformly over `rawAlphabet`.
uint32_t DecodeModelSymbol(DeferredModel& m, RangeDecoder& d, uint32_t rawAlphabet);
void EncodeModelSymbol(DeferredModel& m, RangeEncoder& e, uint16_t value, uint32_t rawAlphabet);

// Bytes a decoding model of this alphabet occupies in the kit's scratch layout.
inline uint32_t AdaptiveModelSize(uint32_t alphabet) { return ((alphabet + 5) >> 2) * 24 + 92; }

// ---------------------------------------------------------------- bit-level arithmetic coder
struct ArithmeticDecoder {
  uint32_t Low = 0, High = 0;
  // The coded value's place above Low (value - Low, in 31 bits). The renormalising shifts move
  // the value and Low alike, so the difference takes the new bits as the value would, and each
  // decode's scaled target starts from it without a subtraction.
  uint32_t Offset = 0;
  const uint8_t* Next = nullptr;  // next 32-bit word (little-endian, bits taken lowest first)
  const uint8_t* End = nullptr;
  uint64_t Window = 0;            // unread bits in stream order from bit 63; zeros below them
  uint32_t Avail = 0;             // how many bits of Window came from the stream
  bool Overrun = false;
  bool Corrupt = false;
};

struct ArithmeticEncoder {
  uint32_t Low = 0, High = 0x7FFFFFFF;
  uint32_t Follow = 0;
  std::vector<uint32_t>* Words = nullptr;
  uint32_t BitPos = 0;  // bits written
};

void ArithmeticDecoderStart(ArithmeticDecoder& d, const uint8_t* words, const uint8_t* end);
void ArithmeticDecodeNarrow(ArithmeticDecoder& d, uint32_t c, uint32_t k, uint32_t total);
uint32_t ArithmeticDecodeUniform(ArithmeticDecoder& d, uint32_t n);

void ArithmeticEncoderStart(ArithmeticEncoder& e, std::vector<uint32_t>& words);
void ArithmeticEncodeNarrow(ArithmeticEncoder& e, uint32_t c, uint32_t k, uint32_t total);
void ArithmeticEncodeUniform(ArithmeticEncoder& e, uint32_t value, uint32_t n);
void ArithmeticEncoderFinish(ArithmeticEncoder& e);

// Escape model of the arithmetic coder, with bucketed cumulative sums.
struct EscapeModel {
  uint16_t Capacity = 0;
  uint16_t SymbolCount = 0;
  uint16_t Total = 0;
  uint16_t BucketShift = 15;
  uint32_t BucketSize = 0;
  uint32_t BucketLimit = 0;
  uint16_t BucketSums[16] = {};
  std::vector<uint16_t> Counts;  // Capacity + 1
  std::vector<uint16_t> Values;  // Capacity + 1
  std::vector<int32_t> SlotOf;   // encoder only
  // A decoder whose symbols are many and evenly used keeps its sums in blocks of 16 slots
  // instead (Blocked): Inner[s] sums the counts of the slots before s in its block,
  // BlockStarts[b] the counts before block b (Total from the first block past the last slot on).
  bool Blocked = false;
  uint16_t BlockStarts[24] = {};
  std::vector<uint16_t> Inner;
  uint16_t Reached = 0;  // as for the deferred-summation model
};

// encodeRange: for an encoder, the number of symbol values it may code (0 for a decoder).
// storageLimit bounds the slots kept when fewer symbols than the capacity can ever be coded
// (the model behaves the same; a stream that asks for more is corrupt).
void EscapeModelInit(EscapeModel& m, uint16_t capacity, uint32_t encodeRange = 0, uint32_t storageLimit = UINT32_MAX);
int32_t EscapeModelDecode(EscapeModel& m, ArithmeticDecoder& d);
// The same decode as built for every processor of the architecture; EscapeModelDecode may run a
// build for a newer instruction set instead, with the same results.
int32_t EscapeModelDecodeBaseline(EscapeModel& m, ArithmeticDecoder& d);
void EscapeModelAddNew(EscapeModel& m, uint16_t value);
bool EscapeModelEncode(EscapeModel& m, ArithmeticEncoder& e, uint16_t value);

}  // namespace gr2
