#include "core/store/dpem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/decode/cx509_list.h"
#include "core/keys/secret.h"
#include "core/store/pem_block.h"
#include "core/store/pem_labels.h"
#include "core/text/unicode.h"
#include "krynt_decode.h"
#include "krynt_errors.h"

using krynt::keys::Wipe;
using krynt::keys::WipeAndFree;

namespace {

constexpr std::string_view kBegin = "BEGIN ";
constexpr std::string_view kEnd = "END ";
// A label line of this length or more is not a label.
constexpr std::size_t kMaxLabelLine = 513;

// First occurrence of a boundary word ("BEGIN " or "END ") in
// text[from, length), or npos: the same answer as Find, reached by looking
// only at the blanks, which a Base64 body does not hold.
std::size_t FindWord(const unsigned char *text, std::size_t length, std::size_t from, std::string_view word) {
  const std::size_t letters = word.size() - 1;  // the word less its closing blank
  for (std::size_t at = from + letters; at < length;) {
    const void *hit = std::memchr(text + at, ' ', length - at);
    if (hit == nullptr) return std::string_view::npos;
    const auto blank = static_cast<std::size_t>(static_cast<const unsigned char *>(hit) - text);
    if (std::memcmp(text + blank - letters, word.data(), letters) == 0) return blank - letters;
    at = blank + 1;
  }
  return std::string_view::npos;
}

std::size_t FindByte(const unsigned char *text, std::size_t length, std::size_t from, unsigned char c) {
  if (from >= length) return std::string_view::npos;
  const void *hit = std::memchr(text + from, c, length - from);
  return hit == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const unsigned char *>(hit) - text);
}

// The label of a boundary line's rest (after "BEGIN " or "END "): without
// the line's CR, the blanks and the closing dashes.
std::string_view BareLabel(const unsigned char *p, std::size_t n) {
  std::string_view s(reinterpret_cast<const char *>(p), n);
  const auto trim = [&s] {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  };
  trim();
  while (!s.empty() && s.back() == '-') s.remove_suffix(1);
  trim();
  return s;
}

}  // namespace

unicode *uni2upr(unicode *dst, const unicode *src) { return SEC_unicpy(dst, src); }

// Only the text's length and the last decoded element can be nonzero (the
// rest is zero from the start and kept so), so only they are wiped.
DPEM::~DPEM() {
  WipeAndFree(mText, mTextLength);
  WipeAndFree(mWork, mWorkUsed);
}

void DPEM::clearAllElements() {
  Wipe(mText, mTextLength);
  Wipe(mWork, mWorkUsed);
  mWorkUsed = 0;
  mTextLength = 0;
  Changed();
}

int32_t DPEM::EnsureWork(std::size_t needed) {
  // Always a buffer, even for an empty element: a decoded element is never
  // handed out as a null pointer.
  if (needed <= mWorkCapacity && mWork != nullptr) return 0;
  const std::size_t capacity = needed + 2048;
  if (capacity > UINT32_MAX) return KRYN_E_NO_MEMORY;
  auto *fresh = static_cast<unsigned char *>(std::calloc(capacity, 1));
  if (fresh == nullptr) return KRYN_E_NO_MEMORY;
  WipeAndFree(mWork, mWorkUsed);
  mWork = fresh;
  mWorkCapacity = static_cast<uint32_t>(capacity);
  mWorkUsed = 0;
  return 0;
}

int32_t DPEM::Reserve(std::size_t more) {
  const std::size_t needed = static_cast<std::size_t>(mTextLength) + more;
  // One zero byte always follows the text.
  if (needed < mTextCapacity) return 0;
  // At least doubled, so that adding n elements copies the text O(n) times
  // in all rather than once per element.
  std::size_t capacity = std::max(2 * static_cast<std::size_t>(mTextCapacity), needed + 3072);
  if (capacity > UINT32_MAX) capacity = needed + 1;
  if (capacity > UINT32_MAX) return KRYN_E_NO_MEMORY;
  auto *fresh = static_cast<unsigned char *>(std::calloc(capacity, 1));
  if (fresh == nullptr) return KRYN_E_NO_MEMORY;
  if (mTextLength != 0) std::memcpy(fresh, mText, mTextLength);
  WipeAndFree(mText, mTextLength);
  mText = fresh;
  mTextCapacity = static_cast<uint32_t>(capacity);
  return 0;
}

int32_t DPEM::AppendRaw(const unsigned char *p, std::size_t n) {
  if (const int32_t rc = Reserve(n); rc != 0) return rc;
  std::memcpy(mText + mTextLength, p, n);
  mTextLength += static_cast<uint32_t>(n);
  Changed();
  return 0;
}

int32_t DPEM::Locate(const unsigned char *text, std::size_t length, std::size_t at, Element *out) {
  Element e;
  e.begin = at;
  while (e.begin > 0 && text[e.begin - 1] == '-') --e.begin;
  e.label = at + kBegin.size();
  e.label_end = FindByte(text, length, e.label, '\n');
  if (e.label_end == std::string_view::npos || e.label_end - e.label >= kMaxLabelLine) return KRYN_E_NOT_FOUND;
  const std::size_t end_marker = FindWord(text, length, e.label_end, kEnd);
  if (end_marker == std::string_view::npos) return KRYN_E_NOT_FOUND;
  // The END line must be the block's own: no BEGIN line before it, and the
  // same label after it.
  // (A BEGIN line after the END line does not matter: the search stops there.)
  const std::size_t next_begin = FindWord(text, end_marker, e.label_end, kBegin);
  const std::string_view begin_label = BareLabel(text + e.label, e.label_end - e.label);
  // The END line ends at its first line break, whichever form it has (the
  // element ends there too, so the label read here is the one the element
  // holds when it is read alone).
  const std::size_t after = end_marker + kEnd.size();
  // Only a CR before the line feed ends the line earlier: the search for
  // it stops there.
  const std::size_t lf = FindByte(text, length, after, '\n');
  const std::size_t cr = FindByte(text, lf == std::string_view::npos ? length : lf, after, '\r');
  const std::size_t end_label_end = std::min(lf == std::string_view::npos ? length : lf,
                                             cr == std::string_view::npos ? length : cr);
  e.own_end = (next_begin == std::string_view::npos || next_begin > end_marker) &&
              BareLabel(text + after, end_label_end - after) == begin_label;
  e.body_end = end_marker;
  while (e.body_end > e.label_end + 1 && text[e.body_end - 1] == '-') --e.body_end;

  // The element ends with its END line's line break.
  if (lf != std::string_view::npos && (cr == std::string_view::npos || lf < cr)) {
    e.end = lf + 1;
    if (e.end < length && text[e.end] == '\r') ++e.end;
  } else if (cr != std::string_view::npos) {
    e.end = cr + 1;
    if (e.end < length && text[e.end] == '\n') ++e.end;
  } else {
    e.end = length;
  }
  *out = e;
  return 0;
}

int32_t DPEM::Deliver(const unsigned char *text, const Element &e, uint32_t *type, const unsigned char **data,
                      uint32_t *length, const uint32_t *flags) {
  // A block that ends on another block's END line is not clean PEM: refused
  // like a corrupt body (never taken for binary data by addElement).
  if (!e.own_end) return KRYN_E_DECODE;
  const char *body = reinterpret_cast<const char *>(text + e.label_end + 1);
  const std::size_t body_length = e.body_end - (e.label_end + 1);
  const bool raw = flags != nullptr && (*flags & KRYN_PEM_RAW) != 0;
  std::size_t decoded = 0;
  if (raw) {
    // The text is handed out; its body is only checked.
    if (const int32_t rc = dec64Strict(nullptr, 0, &decoded, body, body_length); rc != 0) return rc;
  } else {
    if (const int32_t rc = EnsureWork(2 * body_length); rc != 0) return rc;
    // Decoded in one pass over the last element (a failed text's bytes are
    // zeroed again); what is left of the last element past the new one is
    // zeroed, so no key outlives the look-up that replaced it and
    // everything past the element handed out stays zero.
    const std::size_t previous = mWorkUsed;
    const int32_t rc = dec64StrictInto(mWork, mWorkCapacity, &decoded, body, body_length);
    if (rc != 0) {
      Wipe(mWork, previous);
      mWorkUsed = 0;
      return rc;
    }
    if (previous > decoded) Wipe(mWork + decoded, previous - decoded);
    mWorkUsed = decoded;
  }
  const std::string_view label(reinterpret_cast<const char *>(text + e.label), e.label_end - e.label);
  if (type != nullptr) *type = krynt::store::TypeOfLabel(label);
  if (raw) {
    if (data != nullptr) *data = text + e.begin;
    if (length != nullptr) *length = static_cast<uint32_t>(e.end - e.begin);
  } else {
    if (data != nullptr) *data = mWork;
    if (length != nullptr) *length = static_cast<uint32_t>(decoded);
  }
  return 0;
}

int32_t DPEM::parsePEM(uint32_t index, const unsigned char *text, uint32_t textLength, uint32_t *type,
                       const unsigned char **data, uint32_t *length, const uint32_t *flags) {
  if (text == nullptr) return KRYN_E_NOT_FOUND;
  std::size_t at = FindWord(text, textLength, 0, kBegin);
  for (uint32_t i = 0; i < index && at != std::string_view::npos; ++i) {
    at = FindWord(text, textLength, at + kBegin.size(), kBegin);
  }
  if (at == std::string_view::npos) return KRYN_E_NOT_FOUND;
  Element e;
  if (const int32_t rc = Locate(text, textLength, at, &e); rc != 0) return rc;
  return Deliver(text, e, type, data, length, flags);
}

int32_t DPEM::parsePEMBlock(uint32_t index, const unsigned char *text, uint32_t textLength, PemPlace *place,
                            uint32_t *type, const unsigned char **data, uint32_t *length) {
  *place = PemPlace{};
  place->begin = textLength;
  if (text == nullptr) return KRYN_E_NOT_FOUND;
  std::size_t at = FindWord(text, textLength, 0, kBegin);
  for (uint32_t i = 0; i < index && at != std::string_view::npos; ++i) {
    at = FindWord(text, textLength, at + kBegin.size(), kBegin);
  }
  if (at == std::string_view::npos) return KRYN_E_NOT_FOUND;
  // The label and place are known before the block is checked, so that a
  // caller learns which block failed.
  place->begin = at;
  while (place->begin > 0 && text[place->begin - 1] == '-') --place->begin;
  place->label = at + kBegin.size();
  std::size_t line_end = FindByte(text, textLength, place->label, '\n');
  if (line_end == std::string_view::npos) line_end = textLength;
  const std::string_view label = BareLabel(text + place->label, line_end - place->label);
  place->label_length = label.size();
  place->type = krynt::store::TypeOfLabel(label);
  Element e;
  if (const int32_t rc = Locate(text, textLength, at, &e); rc != 0) return rc;
  if (e.own_end) place->end = e.end;
  return Deliver(text, e, type, data, length, nullptr);
}

const std::vector<std::size_t> &DPEM::Index() {
  if (!mIndexValid) {
    mIndex.clear();
    for (std::size_t at = FindWord(mText, mTextLength, 0, kBegin); at != std::string_view::npos;
         at = FindWord(mText, mTextLength, at + kBegin.size(), kBegin)) {
      mIndex.push_back(at);
    }
    mIndexValid = true;
  }
  return mIndex;
}

int32_t DPEM::elementInfo(uint32_t index, uint32_t *type, const unsigned char **data, uint32_t *length,
                          const uint32_t *flags) {
  const std::vector<std::size_t> &starts = Index();
  if (index >= starts.size()) return KRYN_E_NOT_FOUND;
  Element e;
  if (const int32_t rc = Locate(mText, mTextLength, starts[index], &e); rc != 0) return rc;
  return Deliver(mText, e, type, data, length, flags);
}

int32_t DPEM::encodeAndAdd(uint32_t type, const unsigned char *data, uint32_t length) {
  if (data == nullptr) return KRYN_E_BAD_FORMAT;
  const std::string_view label = krynt::store::LabelOfType(type);
  if (label.empty()) return KRYN_E_ELEMENT_TYPE;
  const std::size_t encoded_length = krynt::store::PemBodyLength(length);
  if (const int32_t rc = EnsureWork(std::max<std::size_t>(2 * static_cast<std::size_t>(length), encoded_length));
      rc != 0)
    return rc;
  std::size_t encoded = 0;
  enc64(mWork, mWorkCapacity, &encoded, data, length, krynt::store::kPemLineLength, 0, 0);
  // The last line is ended like the others (enc64 ends every full line); an
  // empty element has no body line at all.
  const bool needs_break = encoded != 0 && mWork[encoded - 1] != '\n';

  const std::size_t total = 2 * (5 + 6 + 5 + 1) - 2 + 2 * label.size() + encoded + (needs_break ? 1 : 0);
  if (const int32_t rc = Reserve(total); rc != 0) return rc;
  unsigned char *out = mText + mTextLength;
  auto put = [&out](std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    out += s.size();
  };
  put("-----BEGIN ");
  put(label);
  put("-----\n");
  if (encoded != 0) std::memcpy(out, mWork, encoded);
  out += encoded;
  if (needs_break) put("\n");
  put("-----END ");
  put(label);
  put("-----\n");
  Wipe(mWork, encoded);
  mTextLength = static_cast<uint32_t>(out - mText);
  Changed();
  return 0;
}

bool DPEM::holds(const void *p, std::size_t n) const {
  // Compared as addresses, so that pointers into other objects compare too.
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto inside = [&](const unsigned char *buffer, uint32_t capacity) {
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer);
    return buffer != nullptr && at < begin + capacity && at + (n == 0 ? 1 : n) > begin;
  };
  return p != nullptr && (inside(mText, mTextCapacity) || inside(mWork, mWorkCapacity));
}

int32_t DPEM::addElement(uint32_t type, const unsigned char *data, uint32_t length) {
  if (data == nullptr) return KRYN_E_BAD_FORMAT;
  // Bytes handed out by this object (its text or a decoded element) move
  // when the object grows: work on a copy of them.
  std::vector<unsigned char> own;
  if (holds(data, length)) {
    own.assign(data, data + length);
    data = own.data();
  }
  struct WipeCopy {
    std::vector<unsigned char> &v;
    ~WipeCopy() { Wipe(v.data(), v.size()); }
  } wipe_copy{own};

  const uint32_t raw = KRYN_PEM_RAW;
  const unsigned char *block = nullptr;
  uint32_t block_length = 0;
  int32_t rc = parsePEM(0, data, length, nullptr, &block, &block_length, &raw);
  if (rc == 0) {
    for (;;) {
      if ((rc = AppendRaw(block, block_length)) != 0) return rc;
      const std::size_t consumed = static_cast<std::size_t>(block - data) + block_length;
      if (consumed >= length) return 0;
      rc = parsePEM(0, data + consumed, static_cast<uint32_t>(length - consumed), nullptr, &block, &block_length,
                    &raw);
      // `block` points into `data`, so `consumed` stays measured from its start.
      if (rc != 0) return rc;
    }
  }
  if (rc != KRYN_E_NOT_FOUND) return rc;

  CX509List list;
  uint32_t count = 0;
  if (list.Modify(data, length, KRYN_CERTLIST_ADD, &count) != 0 || count == 1) {
    return encodeAndAdd(type, data, length);
  }
  if ((rc = list.Modify(nullptr, 0, KRYN_CERTLIST_SORT, &count)) != 0) return rc;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char *der = nullptr;
    uint32_t der_length = 0;
    if ((rc = list.GetCertInfo(i, &der, &der_length)) != 0) return rc;
    if ((rc = encodeAndAdd(i + 1 == count ? 3 : 1, der, der_length)) != 0) return rc;
  }
  return 0;
}
