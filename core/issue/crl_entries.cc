#include "core/issue/crl_entries.h"

#include <algorithm>
#include <cstring>

#include "core/decode/der.h"
#include "core/issue/extension.h"
#include "krynt_errors.h"

namespace krynt::issue {

namespace {

std::span<const unsigned char> SerialOf(const KRYN_CRLEntry &e) {
  return StripLeadingZeros({e.serial, e.serialLength});
}

int CompareBytes(std::span<const unsigned char> a, std::span<const unsigned char> b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n); c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool ValidReason(uint32_t reason, bool delta) {
  if (reason == KRYN_CRL_ENTRY_NO_REASON) return true;
  if (reason > 10 || reason == 7) return false;
  return reason != 8 || delta;
}

// One GeneralNames element exactly.
bool IsGeneralNames(const unsigned char *p, uint32_t length) {
  decode::Element e;
  return decode::ReadElement(p, length, &e) && e.tag == 0x30 && e.total == length && e.length != 0;
}

// Sizes of the fixed entry extensions.
constexpr std::size_t kReasonExtension = 12;  // 30 0A 06 03 55 1D 15 04 03 0A 01 rr
constexpr std::size_t kInvalidityExtension = 2 + 5 + 2 + 17;

}  // namespace

int CompareSerials(std::span<const unsigned char> a, std::span<const unsigned char> b) {
  a = StripLeadingZeros(a);
  b = StripLeadingZeros(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.empty() ? 0 : std::memcmp(a.data(), b.data(), a.size());
}

std::span<const unsigned char> EntryList::IssuerOf(const KRYN_CRLEntry &e) const {
  if (e.certificateIssuer == nullptr) return crl_issuer_;
  return {e.certificateIssuer, e.certificateIssuerLength};
}

int32_t EntryList::Prepare(const EntryRules &rules, uint32_t *out_bad) {
  indirect_ = rules.indirect;
  index_.clear();
  contents_size_ = 0;
  // Serial first; in an indirect CRL the same serial of two issuers is two
  // certificates, so the issuer orders those.
  auto compare = [&](const KRYN_CRLEntry &a, const KRYN_CRLEntry &b) {
    const int c = CompareSerials(SerialOf(a), SerialOf(b));
    if (c != 0 || !indirect_) return c;
    return CompareBytes(IssuerOf(a), IssuerOf(b));
  };
  // One pass over the entries as they lie: each is checked, sized (the
  // sizes do not depend on the order unless certificateIssuer does) and,
  // to be sorted, given a key of its serial's length and first eight
  // octets and its position, so that the sort reads sequential memory and
  // only equal keys look further.
  struct Key {
    uint64_t prefix;
    uint32_t length;
    uint32_t index;
  };
  const bool sort = !rules.sorted && entries_.size() > 1;
  std::vector<Key> keys(sort ? entries_.size() : 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const KRYN_CRLEntry &e = entries_[i];
    const bool ok = e.serial != nullptr && e.serialLength != 0 &&
                    SerialOf(e).size() <= rules.max_serial_octets && ValidReason(e.reason, rules.delta) &&
                    e.revocationDate != 0 && TimeEncodable(e.revocationDate) &&
                    (e.invalidityDate == 0 || TimeEncodable(e.invalidityDate)) &&
                    (e.certificateIssuer == nullptr ||
                     (rules.indirect && IsGeneralNames(e.certificateIssuer, e.certificateIssuerLength)));
    if (!ok) {
      *out_bad = static_cast<uint32_t>(i);
      return KRYN_E_ISSUE_ENTRY;
    }
    if (!indirect_) contents_size_ += Entry(e, false, nullptr);
    if (sort) {
      const std::span<const unsigned char> m = SerialOf(e);
      uint64_t prefix = 0;
      for (std::size_t k = 0; k < 8; ++k) prefix = (prefix << 8) | (k < m.size() ? m[k] : 0);
      keys[i] = {prefix, static_cast<uint32_t>(m.size()), static_cast<uint32_t>(i)};
    }
  }
  if (sort) {
    std::sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
      if (a.length != b.length) return a.length < b.length;
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      if (a.length <= 8 && !indirect_) return a.index < b.index;
      const int c = compare(entries_[a.index], entries_[b.index]);
      return c != 0 ? c < 0 : a.index < b.index;
    });
    index_.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) index_[i] = keys[i].index;
  }
  // Neighbours in the order: equal ones are a duplicate, a descending pair
  // an order that was said to be sorted and is not. Equal keys decide
  // without touching the entries.
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    int c = 0;
    if (sort && (keys[i - 1].length != keys[i].length || keys[i - 1].prefix != keys[i].prefix)) {
      c = -1;
    } else {
      c = compare(At(i - 1), At(i));
    }
    const uint32_t later = static_cast<uint32_t>(index_.empty() ? i : std::max(index_[i - 1], index_[i]));
    if (c == 0) {
      *out_bad = later;
      return KRYN_E_ISSUE_DUPLICATE_SERIAL;
    }
    if (c > 0) {
      *out_bad = later;
      return KRYN_E_BAD_PARAMETER;
    }
  }
  if (indirect_) Walk([&](const KRYN_CRLEntry &e, bool write_issuer) { contents_size_ += Entry(e, write_issuer, nullptr); });
  return 0;
}

template <typename Visit>
void EntryList::Walk(Visit &&visit) const {
  // certificateIssuer carries over to the entries after it, so it is
  // written where the issuer changes (the first entry's previous issuer is
  // the CRL issuer).
  std::span<const unsigned char> previous = crl_issuer_;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const KRYN_CRLEntry &e = At(i);
    const std::span<const unsigned char> issuer = IssuerOf(e);
    const bool changed = indirect_ && CompareBytes(issuer, previous) != 0;
    previous = issuer;
    visit(e, changed);
  }
}

std::size_t EntryList::Entry(const KRYN_CRLEntry &e, bool write_issuer, unsigned char *out) const {
  const std::span<const unsigned char> serial{e.serial, e.serialLength};
  const std::size_t revoked_len = TimeElementSize(e.revocationDate, false);
  const std::span<const unsigned char> issuer = IssuerOf(e);
  const std::size_t issuer_ext = write_issuer ? ElementSize(5 + 3 + ElementSize(issuer.size())) : 0;
  const std::size_t exts = (e.reason != KRYN_CRL_ENTRY_NO_REASON ? kReasonExtension : 0) +
                           (e.invalidityDate != 0 ? kInvalidityExtension : 0) + issuer_ext;
  const std::size_t serial_len = IntegerContentsSize(serial);
  const std::size_t contents = ElementSize(serial_len) + revoked_len + (exts != 0 ? ElementSize(exts) : 0);
  const std::size_t total = ElementSize(contents);
  if (out == nullptr) return total;

  unsigned char *p = PutHeader(out, 0x30, contents);
  p = PutHeader(p, 0x02, serial_len);
  p = PutIntegerContents(p, serial);
  std::size_t written = 0;
  EncodeTime(e.revocationDate, false, p, &written);
  p += written;
  if (exts != 0) {
    p = PutHeader(p, 0x30, exts);
    if (e.reason != KRYN_CRL_ENTRY_NO_REASON) {
      static constexpr unsigned char kHead[] = {0x30, 0x0A, 0x06, 0x03, 0x55, 0x1D, 0x15, 0x04, 0x03, 0x0A, 0x01};
      std::memcpy(p, kHead, sizeof kHead);
      p += sizeof kHead;
      *p++ = static_cast<unsigned char>(e.reason);
    }
    if (e.invalidityDate != 0) {
      static constexpr unsigned char kHead[] = {0x30, 0x18, 0x06, 0x03, 0x55, 0x1D, 0x18, 0x04, 0x11};
      std::memcpy(p, kHead, sizeof kHead);
      p += sizeof kHead;
      std::size_t n = 0;
      EncodeTime(e.invalidityDate, true, p, &n);
      p += n;
    }
    if (write_issuer) {
      const std::size_t value = ElementSize(issuer.size());
      p = PutHeader(p, 0x30, 5 + 3 + value);
      static constexpr unsigned char kHead[] = {0x06, 0x03, 0x55, 0x1D, 0x1D, 0x01, 0x01, 0xFF};
      std::memcpy(p, kHead, sizeof kHead);
      p += sizeof kHead;
      p = PutHeader(p, 0x04, issuer.size());
      std::memcpy(p, issuer.data(), issuer.size());
      p += issuer.size();
    }
  }
  return total;
}

unsigned char *EntryList::Write(unsigned char *out) const {
  if (!index_.empty() && !indirect_) {
    // In sorted order the entries are read out of place: each record, and
    // then its serial, is asked for a few entries ahead.
    constexpr std::size_t kRecordAhead = 16, kSerialAhead = 8;
    const std::size_t n = index_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kRecordAhead < n) __builtin_prefetch(&entries_[index_[i + kRecordAhead]]);
      if (i + kSerialAhead < n) __builtin_prefetch(entries_[index_[i + kSerialAhead]].serial);
      out += Entry(entries_[index_[i]], false, out);
    }
    return out;
  }
  Walk([&](const KRYN_CRLEntry &e, bool write_issuer) { out += Entry(e, write_issuer, out); });
  return out;
}

}  // namespace krynt::issue
