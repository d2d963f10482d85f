// The template codec: element encoding, template encoding and decoding in
// both forms, template iteration, the single-element calls, and malformed
// input through every decoder entry point.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asn1/dasn1.h"
#include "asn1/element.h"
#include "support/test_support.h"

namespace {

using krynt::test::Bytes;
using krynt::test::Hex;
using krynt::test::ToHex;

// An exactly sized heap copy, so that the sanitizer sees any read past it.
struct Exact {
  // The buffer holds at least one octet even for empty input, because get() needs a real
  // allocation to point past the end of. The copy is skipped for an empty vector, whose data() may
  // be null, which memcpy does not accept even with a count of 0.
  explicit Exact(const Bytes &b) : size(b.size()), data(new unsigned char[b.size() == 0 ? 1 : b.size()]) {
    if (!b.empty()) std::memcpy(data.get(), b.data(), b.size());
  }
  // For empty input this is the address just past the single allocated octet: not null, yet
  // reading even one octet from it is out of bounds. Handing out data.get() itself would let a
  // one-octet overread of an empty input go unnoticed.
  const unsigned char *get() const { return size == 0 ? data.get() + 1 : data.get(); }
  std::size_t size;
  std::unique_ptr<unsigned char[]> data;
};

// Expected text goes through the same Hex and ToHex pair as the actual octets, so the spacing of
// the literal does not affect the comparison.
std::string H(const char *hex) { return ToHex(Hex(hex)); }
// Reads slot.length octets from slot.data, so it suits a slot only once its length describes real
// data and is no longer a buffer capacity or a preset marker.
std::string SlotHex(const DASN1_entryBlock &slot) { return ToHex(slot.data, slot.length); }

// Extension ::= SEQUENCE { extnID, critical BOOLEAN OPTIONAL, extnValue OCTET STRING }
constexpr DASN1_fieldSpec kNextExtension[] = {{0, 0x00, 0}, {1, 0x01, 1}, {2, 0x04, 0}, {0, 0x30, -1}};
// SEQUENCE { INTEGER }
constexpr DASN1_fieldSpec kOneInteger[] = {{0, 0x02, 0}, {0, 0x30, -1}};
// SEQUENCE { INTEGER OPTIONAL, OCTET STRING OPTIONAL }
constexpr DASN1_fieldSpec kAllOptional[] = {{0, 0x02, 1}, {1, 0x04, 1}, {0, 0x30, -1}};
// SEQUENCE { BOOLEAN OPTIONAL, INTEGER }
constexpr DASN1_fieldSpec kBooleanOptInteger[] = {{0, 0x01, 1}, {1, 0x02, 0}, {0, 0x30, -1}};
// SEQUENCE { INTEGER, ANY OPTIONAL }
constexpr DASN1_fieldSpec kIntegerOptRaw[] = {{0, 0x02, 0}, {1, 0x00, 1}, {0, 0x30, -1}};
// SEQUENCE { INTEGER, INTEGER }
constexpr DASN1_fieldSpec kTwoIntegers[] = {{0, 0x02, 0}, {1, 0x02, 0}, {0, 0x30, -1}};
// SEQUENCE { BIT STRING }
constexpr DASN1_fieldSpec kOneBitString[] = {{0, 0x03, 0}, {0, 0x30, -1}};
// SEQUENCE { ANY }
constexpr DASN1_fieldSpec kOneRaw[] = {{0, 0x00, 0}, {0, 0x30, -1}};
// SEQUENCE { INTEGER, [4] IMPLICIT OPTIONAL }
constexpr DASN1_fieldSpec kIntegerOptTag[] = {{0, 0x02, 0}, {1, 0x84, 1}, {0, 0x30, -1}};
// SEQUENCE { [1] IMPLICIT OPTIONAL, [2] IMPLICIT OPTIONAL }
constexpr DASN1_fieldSpec kTwoOptionalTags[] = {{0, 0x81, 1}, {1, 0x82, 1}, {0, 0x30, -1}};

// Encodes in two calls, as a caller of DASN1_encode would: a null output only reports the size,
// then a buffer of exactly that size is filled. A template row is {slot index, tag, flag}: tag 0
// takes a whole element as it stands, flag 1 makes the component optional, and flag -1 ends the
// template with the enclosing tag. EXPECT is used because gtest's ASSERT macros cannot be used in
// a function that returns a value.
Bytes Encode(const DASN1_entryBlock *values, const DASN1_fieldSpec *tmpl) {
  uint32_t len = 0;
  EXPECT_EQ(DASN1_encode(values, nullptr, &len, tmpl), 0);
  Bytes out(len, 0xEE);
  // The length argument is capacity on entry and needed size on return, so a second variable keeps
  // the sizing result for the comparison below.
  uint32_t written = len;
  EXPECT_EQ(DASN1_encode(values, out.data(), &written, tmpl), 0);
  EXPECT_EQ(written, len) << "sizing call and encode report the same length";
  return out;
}

// ---- worked example -----------------------------------------------------------

TEST(CodecEncode, KeyUsageExtensionByteForByte) {
  // The first component has tag 0 and is written unchanged, so this array must hold a complete
  // element with its own 06 03 header. The other two slots hold contents only and get their
  // headers from the template.
  unsigned char oid[] = {0x06, 0x03, 0x55, 0x1D, 0x0F};
  unsigned char critical = 0xFF;
  unsigned char bits[] = {0x03, 0x02, 0x05, 0xA0};
  DASN1_entryBlock values[3] = {{oid, sizeof oid}, {&critical, 1}, {bits, sizeof bits}};

  uint32_t len = 0;
  ASSERT_EQ(DASN1_encode(values, nullptr, &len, kNextExtension), 0);
  // 5 octets of object identifier, 3 for 01 01 FF and 6 for the OCTET STRING (04 04 plus its 4
  // octets) make 14, or 0E; the SEQUENCE header adds 2.
  EXPECT_EQ(len, 16u);
  unsigned char out[16];
  std::memset(out, 0xEE, sizeof out);
  uint32_t capacity = sizeof out;
  ASSERT_EQ(DASN1_encode(values, out, &capacity, kNextExtension), 0);
  EXPECT_EQ(capacity, 16u);
  EXPECT_EQ(ToHex(out, 16), ToHex(Hex("30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 05 A0")));

  // A capacity one short writes nothing and reports the needed length.
  unsigned char small[15];
  std::memset(small, 0xEE, sizeof small);
  // The call still returns 0 here, so a caller has to compare the returned length with its
  // capacity to learn whether anything was written.
  capacity = sizeof small;
  ASSERT_EQ(DASN1_encode(values, small, &capacity, kNextExtension), 0);
  EXPECT_EQ(capacity, 16u);
  EXPECT_EQ(ToHex(small, sizeof small), ToHex(Bytes(15, 0xEE)));

  // A zero length is how a caller leaves out an optional component. The contents shrink by the 3
  // octets of the BOOLEAN, from 0E to 0B.
  values[1].length = 0;  // not critical: the BOOLEAN is left out
  EXPECT_EQ(ToHex(Encode(values, kNextExtension)), ToHex(Hex("30 0B 06 03 55 1D 0F 04 04 03 02 05 A0")));
}

TEST(CodecEncode, KeyUsageExtensionDecodesBack) {
  const Bytes der = Hex("30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 05 A0");
  DASN1_entryBlock v[3] = {};
  // Decoding mirrors the encoder's conventions: the raw slot comes back with its header, while the
  // BOOLEAN and OCTET STRING slots hold contents only. A decoded slot can therefore be passed back
  // to the encoder.
  ASSERT_EQ(DASN1_decodePtrLen(der.data(), der.size(), v, DASN1_ExtensionField), 0);
  EXPECT_EQ(SlotHex(v[0]), ToHex(Hex("06 03 55 1D 0F")));
  EXPECT_EQ(SlotHex(v[1]), H("FF"));
  EXPECT_EQ(SlotHex(v[2]), ToHex(Hex("03 02 05 A0")));
  DASN1_entryBlock bits{};
  // The contents of the OCTET STRING are themselves an element, so a second decode is needed to
  // reach the bits. Of 03 02 05 A0 only A0 is delivered, and the 05 has to be read from the outer
  // slot if it matters.
  ASSERT_EQ(DASN1_decodeBERPtrLen(v[2].data, v[2].length, &bits), 0);
  EXPECT_EQ(SlotHex(bits), H("A0"));  // delivered without the unused-bits octet
}

// ---- element writing ----------------------------------------------------------

TEST(CodecEncode, LengthOctetsAtTheBoundaries) {
  // The lengths sit on both sides of each change in form: 127 is the last to fit the short form,
  // 255 the last with one octet after the count octet, and 65535 the last with two.
  struct Case {
    uint32_t length;
    const char *octets;
  } cases[] = {{0, "00"},           {1, "01"},           {127, "7F"},       {128, "81 80"},
               {255, "81 FF"},      {256, "82 01 00"},   {65535, "82 FF FF"}, {65536, "83 01 00 00"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    Bytes contents(c.length, 0x5A);
    DASN1_entryBlock slot{contents.data(), c.length};
    const unsigned char id = 0x04;
    uint32_t len = 0;
    ASSERT_EQ(DASN1_encodeBER(&slot, &id, nullptr, &len), 0);
    const Bytes octets = Hex(c.octets);
    // One identifier octet, the length octets and the contents: for 256 that is 1 + 3 + 256 = 260.
    ASSERT_EQ(len, 1 + octets.size() + c.length);
    Bytes out(len);
    uint32_t cap = len;
    ASSERT_EQ(DASN1_encodeBER(&slot, &id, out.data(), &cap), 0);
    EXPECT_EQ(out[0], 0x04);
    EXPECT_EQ(ToHex(out.data() + 1, octets.size()), ToHex(octets));
    EXPECT_EQ(DASN1_lengthBER(out.data(), out.size()), out.size());
    DASN1_entryBlock back{};
    ASSERT_EQ(DASN1_decodeBERPtrLen(out.data(), out.size(), &back), 0);
    EXPECT_EQ(back.length, c.length);
    // The pointer form copies nothing, so the returned address must be exactly the header size
    // past the start of the encoding.
    EXPECT_EQ(back.data, out.data() + 1 + octets.size());

    // The same contents as one component of a template: same length octets.
    DASN1_entryBlock raw{out.data(), len};
    // The finished element goes in as a raw component, so the SEQUENCE length covers its header
    // too. With 127 octets of contents the element has 129, and the SEQUENCE already needs the
    // long form 81 81 while the element inside still uses 7F.
    const Bytes seq = Encode(&raw, kOneRaw);
    EXPECT_EQ(DASN1_lengthBER(seq.data(), seq.size()), seq.size());
  }
  unsigned char header[5];
  // The count includes the leading octet that says how many follow, so a three-octet value gives
  // 4. Calling the helpers directly covers this boundary without building 16 MiB of contents.
  EXPECT_EQ(DASN1_I_numberOfLengthOctets(0xFFFFFF), 4u);
  EXPECT_EQ(DASN1_I_numberOfLengthOctets(0x1000000), 5u);
  DASN1_I_putLength(header, 0x1000000);
  EXPECT_EQ(ToHex(header, 5), ToHex(Hex("84 01 00 00 00")));
}

TEST(CodecEncode, TooSmallBufferOrNullBufferWritesNothing) {
  unsigned char contents[] = {1, 2, 3};
  DASN1_entryBlock slot{contents, 3};
  const unsigned char id = 0x04;
  unsigned char out[4];
  std::memset(out, 0xEE, sizeof out);
  uint32_t cap = sizeof out;
  EXPECT_EQ(DASN1_encodeBER(&slot, &id, out, &cap), 0);
  // Two octets of header and three of contents make 5, one more than the buffer holds. The result
  // is 0, and only the returned length shows that the buffer was too small.
  EXPECT_EQ(cap, 5u);
  EXPECT_EQ(ToHex(out, 4), H("EEEEEEEE"));
  // A capacity equal to the needed size is enough: the limit is inclusive.
  cap = 5;
  unsigned char exact[5];
  EXPECT_EQ(DASN1_encodeBER(&slot, &id, exact, &cap), 0);
  EXPECT_EQ(ToHex(exact, 5), H("0403010203"));
}

TEST(CodecEncode, SkipsEmptyOptionalWritesEmptyRequired) {
  // SEQUENCE { INTEGER OPTIONAL, OCTET STRING OPTIONAL }: both empty.
  DASN1_entryBlock v[2] = {{nullptr, 0}, {nullptr, 0}};
  // With length 0 the null data pointers are acceptable, since there are no contents to copy. Both
  // optional components vanish, leaving only the SEQUENCE header.
  EXPECT_EQ(ToHex(Encode(v, kAllOptional)), H("3000"));
  // A required tagged component of length 0 is an empty element; a raw one
  // contributes nothing.
  EXPECT_EQ(ToHex(Encode(v, kTwoIntegers)), ToHex(Hex("30 04 02 00 02 00")));
  // Only the first of the two slots is used, as this template has a single component.
  EXPECT_EQ(ToHex(Encode(v, kOneRaw)), H("3000"));
}

TEST(CodecEncode, LengthsBeyondThirtyTwoBitsAreRefused) {
  // Sizing only: no data is read when the element cannot be reported.
  DASN1_entryBlock v[2] = {{nullptr, 0xFFFFFFF0u}, {nullptr, 0x20}};
  // The length starts at 7 so that the 0 found after the failure must have been stored by the
  // call.
  uint32_t len = 7;
  // The contents alone add up to 0xFFFFFFF0 + 0x20 = 0x100000010. A sum kept in 32 bits would wrap
  // to 0x10 and report a tiny size for a huge element.
  EXPECT_EQ(DASN1_encode(v, nullptr, &len, kTwoIntegers), -1);
  EXPECT_EQ(len, 0u);
  const unsigned char id = 0x04;
  DASN1_entryBlock big{nullptr, 0xFFFFFFFFu};
  len = 7;
  EXPECT_EQ(DASN1_encodeBER(&big, &id, nullptr, &len), -1);
  EXPECT_EQ(len, 0u);
  // The largest element that still fits is reported.
  DASN1_entryBlock fits{nullptr, 0xFFFFFFFFu - 6};
  // Contents this long need 1 identifier octet and 5 length octets, so 0xFFFFFFFF - 6 is the
  // greatest length whose total still fits in 32 bits. The data pointer may be null because this
  // call only sizes.
  EXPECT_EQ(DASN1_encodeBER(&fits, &id, nullptr, &len), 0);
  EXPECT_EQ(len, 0xFFFFFFFFu);
}

// ---- template decoding --------------------------------------------------------

// Decodes with both forms and checks they agree; returns the pointer form's
// slots (pointing into `in`).
struct BothForms {
  int32_t result;
  std::vector<DASN1_entryBlock> slots;
};

// The caller must pass the number of components in the template, since the decoders store through
// the slot index of each row. Both decoders read the same exactly sized copy, and the copying form
// is judged against the pointer form.
BothForms DecodeBoth(const Bytes &in, const DASN1_fieldSpec *tmpl, std::size_t slots) {
  Exact exact(in);
  // The odd preset length makes a slot that the decoder did not write stand out. An absent
  // component must come back with length 0, so a leftover 0xDEAD after a success fails the
  // comparison of lengths.
  BothForms ptr{0, std::vector<DASN1_entryBlock>(slots, DASN1_entryBlock{nullptr, 0xDEAD})};
  ptr.result = DASN1_decodePtrLen(exact.get(), exact.size, ptr.slots.data(), tmpl);

  // No component can be longer than the input that contains it, so each buffer is large enough and
  // the copying form has to deliver the contents. The extra octet also keeps the buffers from
  // being empty when the input is.
  std::vector<Bytes> buffers(slots, Bytes(in.size() + 1, 0xEE));
  std::vector<DASN1_entryBlock> copy(slots);
  for (std::size_t i = 0; i < slots; ++i) copy[i] = {buffers[i].data(), static_cast<uint32_t>(buffers[i].size())};
  const int32_t copy_result = DASN1_decodeLen(exact.get(), exact.size, copy.data(), tmpl);
  // The two forms must agree on failures as well, including which of the nonzero results they
  // give.
  EXPECT_EQ(copy_result, ptr.result) << "copying and pointer forms agree";
  if (ptr.result == 0) {
    for (std::size_t i = 0; i < slots; ++i) {
      EXPECT_EQ(copy[i].length, ptr.slots[i].length) << "slot " << i;
      // An empty slot may keep its preset null pointer, so its address is not checked. The second
      // condition avoids reading the copy with a length that already differs, which was reported
      // just above.
      if (ptr.slots[i].length != 0 && copy[i].length == ptr.slots[i].length) {
        EXPECT_EQ(ToHex(copy[i].data, copy[i].length), SlotHex(ptr.slots[i])) << "slot " << i;
        EXPECT_GE(ptr.slots[i].data, exact.get());
        EXPECT_LE(ptr.slots[i].data + ptr.slots[i].length, exact.get() + exact.size);
      }
    }
  }
  // Rebase the pointer-form slots onto `in` so callers can look at them.
  for (auto &s : ptr.slots) {
    // The slots point into the local copy, which is freed on return, so each address is moved to
    // the same offset in the caller's vector. That vector must outlive the result. Empty slots,
    // unwritten ones and null pointers have no offset to carry over and are left alone.
    if (s.length != 0 && s.length != 0xDEAD && s.data != nullptr) s.data = const_cast<unsigned char *>(in.data()) + (s.data - exact.get());
  }
  return ptr;
}

struct TemplateCase {
  const char *name;
  const char *input;
  const DASN1_fieldSpec *tmpl;
  std::size_t slots;
  // Zero is success. In the table below, 1 appears for a required component whose identifier
  // differs, while a missing component, a leftover element, a malformed one or a wrong enclosing
  // identifier gives -1.
  int32_t result;
  // Left empty for the failing rows, so their slots are not looked at. A dash also stands for a
  // component that is present with no contents, such as the BIT STRING 03 01 00, because a length
  // of 0 cannot tell the two apart.
  std::vector<const char *> contents;  // per slot, hex; "-" absent (length 0)
};

TEST(CodecDecode, TemplateCases) {
  // Components are matched in template order, and an element that an optional row does not want is
  // offered to the next row. In the out-of-order row, 82 passes over the first component and fills
  // the second, which leaves 81 with no row to take it, so the result is -1. A raw component of
  // indefinite length keeps its own header and closing octets.
  const TemplateCase cases[] = {
      {"indefinite SEQUENCE", "30 80 02 01 05 00 00", kOneInteger, 1, 0, {"05"}},
      {"empty SEQUENCE, all optional", "30 00", kAllOptional, 2, 0, {"-", "-"}},
      {"empty OCTET STRING, all optional: identifier not compared", "04 00", kAllOptional, 2, 0, {"-", "-"}},
      {"empty indefinite SEQUENCE, all optional", "30 80 00 00", kAllOptional, 2, 0, {"-", "-"}},
      {"empty SEQUENCE, one required", "30 00", kOneInteger, 1, -1, {}},
      {"empty OCTET STRING, one required", "04 00", kOneInteger, 1, -1, {}},
      {"required INTEGER is an OCTET STRING", "30 03 04 01 07", kOneInteger, 1, 1, {}},
      {"absent optional leaves the element for the next", "30 03 02 01 07", kBooleanOptInteger, 2, 0, {"-", "07"}},
      {"present optional", "30 06 01 01 FF 02 01 07", kBooleanOptInteger, 2, 0, {"FF", "07"}},
      {"BIT STRING without its unused-bits octet", "30 04 03 02 05 A0", kOneBitString, 1, 0, {"A0"}},
      {"empty BIT STRING", "30 03 03 01 00", kOneBitString, 1, 0, {"-"}},
      {"bytes after the SEQUENCE ignored", "30 03 02 01 01 FF FF", kOneInteger, 1, 0, {"01"}},
      {"element after the last component refused", "30 06 02 01 01 02 01 02", kOneInteger, 1, -1, {}},
      {"unmatched optional element at the end refused", "30 06 02 01 07 04 01 00", kIntegerOptTag, 2, -1, {}},
      {"optional components out of order refused", "30 06 82 01 02 81 01 01", kTwoOptionalTags, 2, -1, {}},
      {"optional components in order", "30 06 81 01 01 82 01 02", kTwoOptionalTags, 2, 0, {"01", "02"}},
      {"BOOLEAN of two octets refused", "30 07 01 02 00 FF 02 01 07", kBooleanOptInteger, 2, -1, {}},
      {"empty BOOLEAN refused", "30 05 01 00 02 01 07", kBooleanOptInteger, 2, -1, {}},
      {"element left inside an indefinite SEQUENCE refused", "30 80 02 01 01 02 01 02 00 00", kOneInteger, 1, -1,
       {}},
      {"required component missing at the end", "30 03 02 01 01", kTwoIntegers, 2, -1, {}},
      {"optional raw absent at the end", "30 03 02 01 01", kIntegerOptRaw, 2, 0, {"01", "-"}},
      {"optional raw present", "30 05 02 01 01 05 00", kIntegerOptRaw, 2, 0, {"01", "0500"}},
      {"end-of-contents is not a component", "30 80 02 01 01 00 00", kIntegerOptRaw, 2, 0, {"01", "-"}},
      {"end-of-contents does not stand for a required one", "30 80 02 01 01 00 00", kTwoIntegers, 2, -1, {}},
      {"indefinite component", "30 80 30 80 02 01 09 00 00 00 00", kOneRaw, 1, 0, {"30 80 02 01 09 00 00"}},
      {"wrong enclosing identifier", "31 03 02 01 01", kOneInteger, 1, -1, {}},
      {"long-form lengths", "30 82 00 04 02 81 01 05", kOneInteger, 1, 0, {"05"}},
      {"component runs past the SEQUENCE", "30 03 02 05 01 02 03 04 05", kOneInteger, 1, -1, {}},
      {"constructed BIT STRING component refused", "30 06 23 04 03 02 00 A0", kOneRaw, 1, -1, {}},
      {"malformed element that no component wants", "30 05 02 01 01 04 05", kIntegerOptRaw, 2, -1, {}},
      {"multi-octet tag as a raw component", "30 04 1F 81 00 00", kOneRaw, 1, 0, {"1F 81 00 00"}},
  };
  for (const TemplateCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes in = Hex(c.input);
    const BothForms got = DecodeBoth(in, c.tmpl, c.slots);
    // This has to be an ASSERT, since the slot checks below make sense only when the result is the
    // expected one.
    ASSERT_EQ(got.result, c.result);
    for (std::size_t i = 0; i < c.contents.size(); ++i) {
      if (std::string(c.contents[i]) == "-") {
        EXPECT_EQ(got.slots[i].length, 0u) << "slot " << i;
      } else {
        EXPECT_EQ(SlotHex(got.slots[i]), ToHex(Hex(c.contents[i]))) << "slot " << i;
      }
    }
  }
}

TEST(CodecDecode, PointerFormPointsIntoTheInput) {
  const Bytes in = Hex("30 80 02 01 05 00 00");
  DASN1_entryBlock v{};
  ASSERT_EQ(DASN1_decodePtrLen(in.data(), in.size(), &v, kOneInteger), 0);
  // The SEQUENCE header and the INTEGER header take two octets each, so the contents start at
  // offset 4, for an indefinite length just as for a definite one.
  EXPECT_EQ(v.data, in.data() + 4);
  EXPECT_EQ(v.length, 1u);

  // An absent component keeps its old data pointer; only its length says so.
  unsigned char marker;
  // Both lengths are preset to 9, so the 0 of the absent BOOLEAN and the value of the INTEGER must
  // come from the decoder. Callers have to test the length, since a stale pointer such as this one
  // survives.
  DASN1_entryBlock w[2] = {{&marker, 9}, {nullptr, 9}};
  const Bytes seq = Hex("30 03 02 01 07");
  ASSERT_EQ(DASN1_decodePtrLen(seq.data(), seq.size(), w, kBooleanOptInteger), 0);
  EXPECT_EQ(w[0].data, &marker);
  EXPECT_EQ(w[0].length, 0u);
  EXPECT_EQ(w[1].data, seq.data() + 4);
}

TEST(CodecDecode, CopyingFormSizesWithoutFailing) {
  const Bytes in = Hex("30 08 02 02 01 02 04 02 AA BB");
  DASN1_entryBlock v[2] = {{nullptr, 0}, {nullptr, 0}};
  ASSERT_EQ(DASN1_decodeLen(in.data(), in.size(), v, kAllOptional), 0);  // sizing call
  // Null buffers with capacity 0 turn the copying form into a sizing call, with the needed length
  // of every component reported in one pass.
  EXPECT_EQ(v[0].length, 2u);
  EXPECT_EQ(v[1].length, 2u);

  // The first buffer fits exactly and the second is one octet short. The slots are handled
  // independently: the first is filled although the second receives nothing.
  unsigned char a[2], b[1] = {0xEE};
  v[0] = {a, 2};
  v[1] = {b, 1};  // too small: not an error, nothing copied, length needed
  ASSERT_EQ(DASN1_decodeLen(in.data(), in.size(), v, kAllOptional), 0);
  EXPECT_EQ(ToHex(a, 2), H("0102"));
  EXPECT_EQ(b[0], 0xEE);
  EXPECT_EQ(v[1].length, 2u);

  // Raw components are copied whole.
  const Bytes one = Hex("30 04 02 02 01 02");
  unsigned char raw[16];
  DASN1_entryBlock r{raw, sizeof raw};
  ASSERT_EQ(DASN1_decodeLen(one.data(), one.size(), &r, kOneRaw), 0);
  // The header is included, so 4 of the 16 octets are used and r.length changes from capacity to
  // that size.
  EXPECT_EQ(ToHex(raw, r.length), H("02020102"));
}

TEST(CodecDecode, NullInputIsAnEmptyElement) {
  DASN1_entryBlock v[2] = {{nullptr, 5}, {nullptr, 5}};
  // A null pointer with size 0 is taken as an element without components, so the result depends on
  // the template: it succeeds when each component is optional and fails when one is required. The
  // preset 5 shows that the lengths are still written.
  EXPECT_EQ(DASN1_decodePtrLen(nullptr, 0, v, kAllOptional), 0);
  EXPECT_EQ(v[0].length, 0u);
  EXPECT_EQ(DASN1_decodeLen(nullptr, 0, v, kOneInteger), -1);
  // The temporary vector lives until the end of the full expression, so its data pointer is valid
  // for the whole call.
  EXPECT_EQ(DASN1_decodePtrLen(Hex("30 00").data(), 2, nullptr, kOneInteger), -1);
}

TEST(CodecDecode, EncodeThenDecodeRoundTrip) {
  unsigned char oid[] = {0x06, 0x03, 0x55, 0x1D, 0x13};
  // 300 octets push the OCTET STRING and the enclosing SEQUENCE into the long form; the inner
  // length is written 82 01 2C.
  unsigned char octets[300];
  for (std::size_t i = 0; i < sizeof octets; ++i) octets[i] = static_cast<unsigned char>(i);
  unsigned char t = 0xFF;
  for (uint32_t critical : {0u, 1u}) {
    // The loop value serves as the length of the BOOLEAN: 0 leaves the component out and 1 writes
    // the single octet FF.
    DASN1_entryBlock in[3] = {{oid, sizeof oid}, {&t, critical}, {octets, sizeof octets}};
    const Bytes der = Encode(in, DASN1_ExtensionField);
    DASN1_entryBlock out[3] = {};
    ASSERT_EQ(DASN1_decodePtrLen(der.data(), der.size(), out, DASN1_ExtensionField), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SlotHex(out[i]), SlotHex(in[i])) << i;
    // The decoded slots go straight back into the encoder and must reproduce the same octets. They
    // point into der, which therefore has to stay alive until here.
    EXPECT_EQ(ToHex(Encode(out, DASN1_ExtensionField)), ToHex(der));
  }
}

// ---- template iteration -------------------------------------------------------

TEST(CodecIterate, WalksTheTemplateThenStops) {
  DASN1_entryBlock v[10] = {};
  int32_t index = 5, flag = 7;
  unsigned char tag = 0x55;
  // Passing null for the values, the flag and the tag together is the request to start over. The
  // index is preset to 5 so that the reset can be seen.
  EXPECT_EQ(DASN1_getNextField(nullptr, nullptr, nullptr, &index, DASN1_TBSCertificateField), nullptr);
  EXPECT_EQ(index, 0) << "the all-null call resets the index";

  // One entry for each of the ten components, in template order. Tag 0 marks the components that
  // are taken whole, whatever their identifier.
  const unsigned char tags[10] = {0xA0, 0x02, 0, 0, 0, 0, 0, 0x81, 0x82, 0xA3};
  const int32_t flags[10] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 1};
  for (int i = 0; i < 10; ++i) {
    // Each call hands out the slot for the current index and then advances the index, so the
    // caller only has to keep the variable between calls.
    DASN1_entryBlock *slot = DASN1_getNextField(v, &flag, &tag, &index, DASN1_TBSCertificateField);
    ASSERT_EQ(slot, &v[i]);
    EXPECT_EQ(flag, flags[i]);
    EXPECT_EQ(tag, tags[i]);
    EXPECT_EQ(index, i + 1);
  }
  // Reaching the end row returns null but still delivers that row's data: the enclosing tag 0x30
  // and flag 0. The index becomes -1, which marks the walk as finished.
  EXPECT_EQ(DASN1_getNextField(v, &flag, &tag, &index, DASN1_TBSCertificateField), nullptr);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(tag, 0x30);
  EXPECT_EQ(index, -1);

  flag = 7;
  tag = 0x55;
  // With the index already at -1 nothing is stored, so a caller cannot mistake a second call for
  // another arrival at the end row.
  EXPECT_EQ(DASN1_getNextField(v, &flag, &tag, &index, DASN1_TBSCertificateField), nullptr);
  EXPECT_EQ(flag, 7) << "after the end the outputs are left alone";
  EXPECT_EQ(tag, 0x55);
  EXPECT_EQ(index, -1);

  index = 0;
  // The flag and tag pointers are given here, so this is not the all-null reset. The index stays
  // at 0 and no output is touched.
  EXPECT_EQ(DASN1_getNextField(nullptr, &flag, &tag, &index, DASN1_TBSCertificateField), nullptr);
  EXPECT_EQ(index, 0) << "null values does nothing else";
  // The components occupy rows 0 to 9 and the end entry is row 10, so 11 is the first index
  // outside the template. The flag keeps the 7 it was given earlier.
  index = 11;  // past the end entry
  EXPECT_EQ(DASN1_getNextField(v, &flag, nullptr, &index, DASN1_TBSCertificateField), nullptr);
  EXPECT_EQ(flag, 7);
}

// ---- single elements ----------------------------------------------------------

TEST(CodecSingle, DecodeAndMeasure) {
  const Bytes in = Hex("04 03 AA BB CC 05 00");
  DASN1_entryBlock ptr{};
  ASSERT_EQ(DASN1_decodeBERPtrLen(in.data(), in.size(), &ptr), 0);
  EXPECT_EQ(ptr.data, in.data() + 2);
  EXPECT_EQ(ptr.length, 3u);
  // Two octets of header and three of contents; the 05 00 that follows belongs to the next element
  // and is not counted.
  EXPECT_EQ(DASN1_lengthBER(in.data(), in.size()), 5u);
  // This call takes no input size, so it can be used only on a buffer known to hold a complete
  // element.
  EXPECT_EQ(DASN1_computeLengthBER(in.data()), 5u);

  unsigned char buf[3];
  DASN1_entryBlock copy{buf, 3};
  ASSERT_EQ(DASN1_decodeBERLen(in.data(), in.size(), &copy), 0);
  EXPECT_EQ(ToHex(buf, 3), H("AABBCC"));
  unsigned char small[2] = {0xEE, 0xEE};
  DASN1_entryBlock too_small{small, 2};
  // A short buffer is not an error here either: the length is raised from the capacity 2 to the
  // needed 3, and the buffer stays as it was.
  ASSERT_EQ(DASN1_decodeBERLen(in.data(), in.size(), &too_small), 0);
  EXPECT_EQ(too_small.length, 3u);
  EXPECT_EQ(ToHex(small, 2), H("EEEE"));

  // Indefinite: the contents include the closing end-of-contents octets.
  const Bytes indef = Hex("30 80 02 01 05 00 00");
  ASSERT_EQ(DASN1_decodeBERPtrLen(indef.data(), indef.size(), &ptr), 0);
  EXPECT_EQ(ptr.data, indef.data() + 2);
  // The five octets are 02 01 05 and the closing 00 00. Together with the two header octets they
  // give the total of 7.
  EXPECT_EQ(ptr.length, 5u);
  EXPECT_EQ(DASN1_lengthBER(indef.data(), indef.size()), 7u);
  EXPECT_EQ(DASN1_computeLengthBER(indef.data()), 7u);

  // BIT STRING: contents after the unused-bits octet, total length whole.
  const Bytes bits = Hex("03 03 05 A0 00");
  ASSERT_EQ(DASN1_decodeBERPtrLen(bits.data(), bits.size(), &ptr), 0);
  // The encoded length 3 counts the 05, yet only two octets are delivered, so the total cannot be
  // worked out from the slot length plus the header.
  EXPECT_EQ(SlotHex(ptr), H("A000"));
  EXPECT_EQ(DASN1_lengthBER(bits.data(), bits.size()), 5u);
  EXPECT_EQ(DASN1_computeLengthBER(bits.data()), 5u);

  // Multi-octet tag number (tag 200, context class).
  const Bytes high = Hex("9F 81 48 01 77");
  ASSERT_EQ(DASN1_decodeBERPtrLen(high.data(), high.size(), &ptr), 0);
  // The identifier takes three octets, 9F 81 48, where 1 * 128 + 72 gives 200. The length octet is
  // therefore the fourth and the contents the fifth.
  EXPECT_EQ(SlotHex(ptr), H("77"));
  EXPECT_EQ(DASN1_lengthBER(high.data(), high.size()), 5u);
}

TEST(CodecSingle, Compare) {
  // The result says only whether two elements are equal (0), different (1) or not readable (-1).
  // It gives no ordering, which is why swapping the arguments must not change it.
  struct Case {
    const char *a;
    const char *b;
    int32_t result;
  } cases[] = {
      {"04 01 AA", "04 81 01 AA", 0},  // length octets are not compared
      {"04 01 AA", "04 01 AB", 1},
      {"04 01 AA", "24 01 AA", 1},
      {"04 01 AA", "04 02 AA AA", 1},
      {"04 00", "04 00", 0},
      {"03 02 00 A0", "03 02 00 A0", 0},
      {"03 02 00 A0", "03 02 05 A0", 1},  // the unused-bits count is part of the value
      {"9F 81 48 01 77", "9F 81 48 01 77", 0},
      {"9F 81 48 01 77", "9F 81 49 01 77", 1},
      {"30 80 02 01 05 00 00", "30 80 02 01 05 00 00", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const Bytes a = Hex(c.a), b = Hex(c.b);
    EXPECT_EQ(DASN1_compareBER(a.data(), b.data()), c.result);
    EXPECT_EQ(DASN1_compareBERLen(a.data(), a.size(), b.data(), b.size()), c.result);
    EXPECT_EQ(DASN1_compareBERLen(b.data(), b.size(), a.data(), a.size()), c.result);
  }
  const Bytes short_by_one = Hex("04 02 AA BB");
  // The element needs 4 octets and the first size admits only 3, so it counts as cut short even
  // though the memory behind it is there.
  EXPECT_EQ(DASN1_compareBERLen(short_by_one.data(), 3, short_by_one.data(), 4), -1);
  // Null with size 0 is refused here, unlike in template decoding, where it stands for an empty
  // element.
  EXPECT_EQ(DASN1_compareBERLen(nullptr, 0, short_by_one.data(), 4), -1);
}

// ---- malformed input through every entry point -------------------------------

Bytes Nested(int depth) {
  // Writes all the opening headers first and then all the closing octets, 4 octets per level:
  // Nested(2) is 30 80 30 80 00 00 00 00.
  Bytes b;
  for (int i = 0; i < depth; ++i) {
    b.push_back(0x30);
    b.push_back(0x80);
  }
  for (int i = 0; i < depth; ++i) {
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

struct Malformed {
  const char *name;
  Bytes input;
  // The fault is in the element itself, not in where the input ends, so the
  // unbounded calls must refuse it too.
  bool intrinsic;
};

std::vector<Malformed> MalformedCases() {
  // Some values are chosen for their arithmetic. The eight length octets hold 2^64 - 6; adding the
  // 10 header octets in 64 bits would wrap to 4, which looks like a short element. The tag 1F 88
  // 80 80 80 00 holds 8 * 2^28 = 2^31, one more than the largest accepted.
  std::vector<Malformed> cases = {
      {"empty input", Hex(""), false},
      {"identifier only", Hex("30"), false},
      {"contents past the end", Hex("30 05 02 01"), false},
      {"long form, length octets missing", Hex("30 81"), false},
      {"long form, length octets cut", Hex("30 82 01"), false},
      {"long form, contents cut", Hex("04 82 01 00 AA"), false},
      {"four-octet length far past the end", Hex("04 84 FF FF FF FF AA"), false},
      {"four-octet length one past the end", Hex("04 84 00 00 00 02 AA"), false},
      {"five length octets", Hex("04 85 00 00 00 00 01 AA"), true},
      {"eight length octets (would wrap)", Hex("04 88 FF FF FF FF FF FF FF FA 00"), true},
      {"reserved length octet 0xFF", Hex("04 FF 00"), true},
      {"multi-octet tag cut", Hex("1F 81"), false},
      {"multi-octet tag, no length", Hex("1F 81 01"), false},
      {"tag number above 31 bits", Hex("1F 88 80 80 80 00 00"), true},
      {"tag number of six octets", Hex("1F 81 81 81 81 81 01 00"), true},
      {"BIT STRING without unused-bits octet", Hex("03 00"), true},
      {"BIT STRING with 8 unused bits", Hex("03 02 08 00"), true},
      {"constructed BIT STRING", Hex("23 04 03 02 00 A0"), true},
      {"constructed BIT STRING, indefinite", Hex("23 80 03 02 00 A0 00 00"), true},
      {"primitive indefinite", Hex("04 80 00 00"), true},
      {"indefinite without end-of-contents", Hex("30 80 02 01 05"), false},
      {"indefinite with half an end-of-contents", Hex("30 80 02 01 05 00"), false},
      {"inner closed, outer not", Hex("30 80 30 80 00 00"), false},
      {"indefinite, child runs past the end", Hex("30 80 04 05 AA 00 00"), false},
      {"indefinite, child with five length octets", Hex("30 80 04 85 00 00 00 00 00 00 00"), true},
      {"indefinite, child with huge length", Hex("30 80 04 84 FF FF FF FF 00 00"), false},
      {"indefinite, primitive indefinite child", Hex("30 80 04 80 00 00 00 00"), true},
      {"indefinite, child identifier cut", Hex("30 80 1F 81"), false},
      {"indefinite, nested past the depth limit", Nested(DASN1_MAX_INDEFINITE_DEPTH + 1), true},
  };
  // Ten thousand opening headers of two octets each, with no closing octets at all. It is not
  // marked intrinsic, so the calls that take no size are not made on it.
  Bytes deep_open(2 * 10000, 0);
  for (std::size_t i = 0; i < deep_open.size(); i += 2) {
    deep_open[i] = 0x30;
    deep_open[i + 1] = 0x80;
  }
  cases.push_back({"ten thousand open indefinite elements", deep_open, false});
  return cases;
}

TEST(CodecMalformed, RefusedByEveryDecoder) {
  // The mix covers a raw component, optional ones only, required ones and the longest template
  // used here, so that a refusal does not depend on what the template wants.
  const DASN1_fieldSpec *templates[] = {kOneRaw, kAllOptional, DASN1_SignedField, DASN1_TBSCertificateField};
  for (const Malformed &c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    // The empty case arrives as a non-null pointer with size 0 and is refused even by the
    // all-optional template. A null pointer with size 0 is accepted there, as
    // NullInputIsAnEmptyElement shows.
    const Exact in(c.input);
    for (const DASN1_fieldSpec *tmpl : templates) {
      // Ten slots serve each of these templates, as the longest one, for TBSCertificate, has ten
      // components.
      DASN1_entryBlock v[10] = {};
      EXPECT_EQ(DASN1_decodePtrLen(in.get(), in.size, v, tmpl), -1);
      unsigned char buf[64];
      // The slots can share one buffer because only the result is checked, not the contents.
      for (auto &s : v) s = {buf, sizeof buf};
      EXPECT_EQ(DASN1_decodeLen(in.get(), in.size, v, tmpl), -1);
    }
    unsigned char buf[64];
    DASN1_entryBlock copy{buf, sizeof buf};
    EXPECT_EQ(DASN1_decodeBERLen(in.get(), in.size, &copy), -1);
    // Starts with a non-null pointer so that the check below proves the failing call cleared it.
    DASN1_entryBlock ptr{buf, 1};
    EXPECT_EQ(DASN1_decodeBERPtrLen(in.get(), in.size, &ptr), -1);
    EXPECT_EQ(ptr.data, nullptr);
    // This call has no separate result code, and 0 can stand for failure because a real element
    // has at least an identifier and a length octet.
    EXPECT_EQ(DASN1_lengthBER(in.get(), in.size), 0u);
    const Bytes good = Hex("04 01 AA");
    // The malformed element is tried on either side, so that a fault is found whichever argument
    // holds it.
    EXPECT_EQ(DASN1_compareBERLen(in.get(), in.size, good.data(), good.size()), -1);
    EXPECT_EQ(DASN1_compareBERLen(good.data(), good.size(), in.get(), in.size), -1);
    // The calls without a size rely on the element to say where it ends. On an input that is
    // merely cut short they would read past the exact copy, so they run only where the fault shows
    // within the octets present.
    if (c.intrinsic) {
      EXPECT_EQ(DASN1_computeLengthBER(in.get()), 0u);
      EXPECT_EQ(DASN1_compareBER(in.get(), good.data()), -1);
    }
  }
}

TEST(CodecMalformed, LimitsAcceptWhatIsJustInside) {
  // Leading zero length octets are accepted while four octets hold the value.
  const Bytes padded = Hex("04 84 00 00 00 01 AA");
  EXPECT_EQ(DASN1_lengthBER(padded.data(), padded.size()), padded.size());
  // The deepest accepted nest of indefinite elements.
  const Bytes deepest = Nested(DASN1_MAX_INDEFINITE_DEPTH);
  EXPECT_EQ(DASN1_lengthBER(deepest.data(), deepest.size()), deepest.size());
  DASN1_entryBlock v{};
  EXPECT_EQ(DASN1_decodePtrLen(deepest.data(), deepest.size(), &v, kOneRaw), 0);
  // Decoding the SEQUENCE takes off one level, the opening 30 80 and the final 00 00. The raw
  // component is the remaining nest in full, 4 octets shorter.
  EXPECT_EQ(v.length, deepest.size() - 4);
  // The largest tag number.
  const Bytes high = Hex("1F 87 FF FF FF 7F 00");
  // The five groups 7, 127, 127, 127, 127 give 7 * 2^28 + 2^28 - 1 = 2^31 - 1.
  EXPECT_EQ(DASN1_lengthBER(high.data(), high.size()), high.size());
  // Seven unused bits.
  const Bytes seven = Hex("03 02 07 80");
  EXPECT_EQ(DASN1_lengthBER(seven.data(), seven.size()), 4u);
  // Definite elements nest to any depth inside an indefinite one.
  Bytes mixed = Hex("30 80");
  Bytes inner = Hex("05 00");
  // Each round wraps the previous element in one more SEQUENCE. From 2 octets, 63 rounds with a
  // two-octet header reach 128, and the other 937 add 4 octets each, giving 3876, which fits two
  // length octets.
  for (int i = 0; i < 1000; ++i) {
    Bytes wrapped = {0x30};
    const uint32_t n = static_cast<uint32_t>(inner.size());
    if (n < 0x80) {
      wrapped.push_back(static_cast<unsigned char>(n));
    } else {
      // Two length octets are written even for 128 to 255, as in 82 00 80. The leading zero is
      // accepted by the decoder, so no 81 form is needed.
      wrapped.push_back(0x82);
      wrapped.push_back(static_cast<unsigned char>(n >> 8));
      wrapped.push_back(static_cast<unsigned char>(n));
    }
    wrapped.insert(wrapped.end(), inner.begin(), inner.end());
    inner = wrapped;
  }
  mixed.insert(mixed.end(), inner.begin(), inner.end());
  // Closes the indefinite element that was opened before the loop.
  mixed.push_back(0);
  mixed.push_back(0);
  EXPECT_EQ(DASN1_lengthBER(mixed.data(), mixed.size()), mixed.size());
}

TEST(CodecMalformed, TruncationAtEveryLength) {
  // Every proper prefix of a valid element is refused; the sanitizer build
  // checks that no prefix is read past.
  const Bytes whole = Hex("30 80 02 01 05 A0 80 04 01 AB 00 00 03 02 05 A0 30 81 03 1F 81 00 00 00");
  // Must hold first, or the refusals below would prove nothing. The definite SEQUENCE near the end
  // holds 1F 81 00, a tag without a length, and the whole is still accepted: contents of a
  // definite element are skipped by length and not parsed.
  ASSERT_EQ(DASN1_lengthBER(whole.data(), whole.size()), whole.size());
  // Starts at 0, the empty prefix, and stops one short of the full 24 octets.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    // A fresh copy of exactly n octets per round puts the end of the allocation at the cut, so a
    // read beyond the prefix leaves the buffer.
    const Exact prefix(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_EQ(DASN1_lengthBER(prefix.get(), prefix.size), 0u);
    DASN1_entryBlock v[10] = {};
    EXPECT_EQ(DASN1_decodePtrLen(prefix.get(), prefix.size, v, kOneRaw), -1);
    EXPECT_EQ(DASN1_decodeLen(prefix.get(), prefix.size, v, kOneRaw), -1);
    DASN1_entryBlock s{};
    EXPECT_EQ(DASN1_decodeBERPtrLen(prefix.get(), prefix.size, &s), -1);
    EXPECT_EQ(DASN1_decodeBERLen(prefix.get(), prefix.size, &s), -1);
  }
}

// ---- element building blocks ---------------------------------------------------

TEST(CodecElement, ParsedView) {
  // The identifier is BF 81 48, the 80 makes the length indefinite, and the contents run from
  // offset 4 through the closing 00 00. The last FF lies outside the element: it counts in
  // available but not in the length of 9.
  const Bytes in = Hex("BF 81 48 80 04 01 AA 00 00 FF");
  DASN1_element e{};
  ASSERT_EQ(DASN1_I_decode(in.data(), in.size(), &e), 0);
  EXPECT_EQ(e.identifier, in.data());
  EXPECT_EQ(e.identifier_length, 3u);
  EXPECT_TRUE(e.indefinite);
  EXPECT_EQ(e.contents, in.data() + 4);
  EXPECT_EQ(e.contents_length, 5u);
  EXPECT_EQ(DASN1_I_getLength(e), 9u);
  EXPECT_EQ(e.available, in.size());

  std::size_t n = 9;
  ASSERT_EQ(DASN1_I_numberOfIdentifierOctets(in.data(), 0, &n), 0);
  // Having nothing available is a success with a count of 0, so a caller must check the count as
  // well as the result.
  EXPECT_EQ(n, 0u) << "nothing available: no identifier octets";
  ASSERT_EQ(DASN1_I_numberOfEncodedLengthOctets(Hex("83 01 00 00").data(), 4, &n), 0);
  EXPECT_EQ(n, 4u);
  const Bytes len = Hex("82 00 02 AA BB");
  // The input starts at the length octets, with no identifier before them. 82 00 02 announces two
  // octets, and the call also checks that they are present: with one octet fewer available it
  // fails.
  ASSERT_EQ(DASN1_I_numberOfContentsOctets(len.data(), len.size(), &n), 0);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(DASN1_I_numberOfContentsOctets(len.data(), len.size() - 1, &n), -1);

  // Null with size 0 parses to an empty view, with a null identifier and a total length of 0.
  ASSERT_EQ(DASN1_I_decode(nullptr, 0, &e), 0);
  EXPECT_EQ(e.identifier, nullptr);
  EXPECT_EQ(DASN1_I_getLength(e), 0u);
}

// ---- shipped templates ----------------------------------------------------------

TEST(CodecTemplates, ShapesAsShipped) {
  struct Shape {
    const char *name;
    const DASN1_fieldSpec *tmpl;
    std::vector<std::pair<uint32_t, int32_t>> components;  // tag, flag
    uint32_t end;
  } shapes[] = {
      {"Signed", DASN1_SignedField, {{0, 0}, {0, 0}, {0x03, 0}}, 0x30},
      {"Certificate", DASN1_CertificateField, {{0, 0}, {0, 0}, {0x03, 0}}, 0x30},
      {"AlgorithmIdentifier", DASN1_AlgorithmIdentifierField, {{0, 0}, {0, 1}}, 0x30},
      {"Validity", DASN1_ValidityField, {{0, 0}, {0, 0}}, 0x30},
      {"Name", DASN1_NameField, {{0, 0}, {0, 0}}, 0x30},
      {"FBParameter", DASN1_FBParameterField, {{0x04, 0}, {0x02, 0}}, 0x30},
      {"RSAPublicKey", DASN1_RSAPublicKeyField, {{0x02, 0}, {0x02, 0}}, 0x30},
      {"SubjectPublicKeyInfo", DASN1_SubjectPublicKeyInfoField, {{0, 0}, {0x03, 0}}, 0x30},
      {"RSAPrivateKey",
       DASN1_RSAPrivateKeyField,
       {{2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}},
       0x30},
      {"RSAES_OAEP", DASN1_RSAES_OAEPField, {{0xA0, 1}, {0xA1, 1}, {0xA2, 1}}, 0x30},
      {"PrivateKeyInfo", DASN1_PrivateKeyInfoField, {{0x02, 0}, {0, 0}, {0x04, 0}, {0xA0, 1}}, 0x30},
      {"EncryptedPrivateKeyInfo", DASN1_EncryptedPrivateKeyInfoField, {{0, 0}, {0x04, 0}}, 0x30},
      {"TBSCertificate",
       DASN1_TBSCertificateField,
       {{0xA0, 1}, {0x02, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0x81, 1}, {0x82, 1}, {0xA3, 1}},
       0x30},
      {"Extension", DASN1_ExtensionField, {{0, 0}, {0x01, 1}, {0x04, 0}}, 0x30},
      {"BasicConstraints", DASN1_BasicConstraintsField, {{0x01, 1}, {0x02, 1}}, 0x30},
      {"AuthorityKeyIdentifier", DASN1_AuthorityKeyIdentifierField, {{0x80, 1}, {0xA1, 1}, {0x82, 1}}, 0x30},
      {"DistributionPoint", DASN1_DistributionPointField, {{0xA0, 1}, {0x81, 1}, {0xA2, 1}}, 0x30},
      {"AccessDescription", DASN1_AccessDescriptionField, {{0, 0}, {0, 0}}, 0x30},
  };
  for (const Shape &s : shapes) {
    SCOPED_TRACE(s.name);
    std::size_t i = 0;
    for (; s.tmpl[i].flag != DASN1_END; ++i) {
      // Stops before s.components[i] is read out of range when a template has more rows than
      // expected.
      ASSERT_LT(i, s.components.size());
      // The slots are numbered in row order, so callers can address their value arrays by the
      // position of a component.
      EXPECT_EQ(s.tmpl[i].index, i);
      EXPECT_EQ(s.tmpl[i].tag, s.components[i].first);
      EXPECT_EQ(s.tmpl[i].flag, s.components[i].second);
    }
    // Catches a template that ends too early, which the loop above would pass without complaint.
    EXPECT_EQ(i, s.components.size());
    EXPECT_EQ(s.tmpl[i].index, 0u);
    EXPECT_EQ(s.tmpl[i].tag, s.end);
  }
}

}  // namespace
