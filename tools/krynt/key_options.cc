/*
 * Turns the command-line options of the key and certificate verbs into the values the KRYNT
 * library takes, and moves key and result bytes between files and that library. KeyOptions::Parse
 * has to run first; the extension, validity and signature readers then query the parsed set
 * through Has and Get. ExtensionOptions::Build stores encoded extensions in vectors the object
 * owns, and Head afterwards links them into a list that points into those vectors. Key bytes come
 * in through ReadKeyFile, which also accepts PEM, and WrappedKeySession holds the library handles
 * for a signing run. Temporary buffers of key text are wiped before they go out of scope.
 */
#include "tools/krynt/key_options.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string_view>

#include "krynt_cache.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/format.h"
#include "tools/krynt/text.h"

namespace krynt::tool {

namespace {

// One row of a usage table: the word accepted on the command line and the mask Bits ORs in for it.
// Words are compared exactly, so case matters.
struct Named {
  const char *name;
  uint32_t bit;
};

constexpr Named kKeyUsages[] = {
    {"digitalSignature", KRYN_KU_DIGITAL_SIGNATURE}, {"nonRepudiation", KRYN_KU_NON_REPUDIATION},
    {"keyEncipherment", KRYN_KU_KEY_ENCIPHERMENT},   {"dataEncipherment", KRYN_KU_DATA_ENCIPHERMENT},
    {"keyAgreement", KRYN_KU_KEY_AGREEMENT},         {"keyCertSign", KRYN_KU_KEY_CERT_SIGN},
    {"cRLSign", KRYN_KU_CRL_SIGN},                   {"encipherOnly", KRYN_KU_ENCIPHER_ONLY},
    {"decipherOnly", KRYN_KU_DECIPHER_ONLY},
};

constexpr Named kExtendedUsages[] = {
    {"any", KRYN_EKU_ANY},
    {"serverAuth", KRYN_EKU_SERVER_AUTH},
    {"clientAuth", KRYN_EKU_CLIENT_AUTH},
    {"codeSigning", KRYN_EKU_CODE_SIGNING},
    {"emailProtection", KRYN_EKU_EMAIL_PROTECTION},
    {"timeStamping", KRYN_EKU_TIME_STAMPING},
    {"OCSPSigning", KRYN_EKU_OCSP_SIGNING},
};

// Empty items are dropped: ",a,,b," gives "a" and "b", and an empty text gives an empty list. A
// comma has no escape, so no item can contain one.
std::vector<std::string> SplitList(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

// ORs together the masks of the listed names, so a repeated name changes nothing. The result is
// zeroed first, which discards a default the caller put there; an empty list succeeds with 0. On
// an unknown name the bits found before it stay in `*out`.
bool Bits(const std::string &list, const Named *table, std::size_t n, uint32_t *out, std::string *out_error) {
  *out = 0;
  for (const std::string &item : SplitList(list)) {
    bool found = false;
    for (std::size_t i = 0; i < n; ++i)
      if (item == table[i].name) {
        *out |= table[i].bit;
        found = true;
      }
    if (!found) {
      *out_error = "unknown usage '" + item + "'";
      return false;
    }
  }
  return true;
}

// Accepts decimal digits only, so a sign or a space is refused, as is an empty text. The limit is
// tested after each digit: with max 255, "256" passes as 2 and 25 and fails at 256. `*out` is
// written only on success.
bool ParseUnsigned(const std::string &text, uint64_t max, uint64_t *out) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > max) return false;
  }
  *out = v;
  return true;
}

// Strips one leading minus and leaves the rest to ParseUnsigned, so "-5" gives -5 while "-" and
// "--5" are refused. Capping the magnitude at INT64_MAX keeps both the cast and the negation
// representable.
bool ParseSigned(const std::string &text, int64_t *out) {
  const bool negative = !text.empty() && text[0] == '-';
  uint64_t v = 0;
  if (!ParseUnsigned(negative ? text.substr(1) : text, INT64_MAX, &v)) return false;
  *out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

// A dotted OID ("1.2.3.4") as the contents octets of an OBJECT IDENTIFIER.
bool OidContents(const std::string &dotted, std::vector<unsigned char> *out) {
  std::vector<uint64_t> arcs;
  std::stringstream in(dotted);
  std::string part;
  while (std::getline(in, part, '.')) {
    uint64_t v = 0;
    // An empty arc, as in "1..2", is refused here too, because ParseUnsigned takes no empty text.
    if (!ParseUnsigned(part, UINT32_MAX, &v)) return false;
    arcs.push_back(v);
  }
  // The first two arcs share one number, 40 * first + second. It can be split again only if the
  // second stays below 40 under roots 0 and 1; root 2 has no such limit.
  if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] > 39)) return false;
  out->clear();
  // Writes one number in base 128, high group first, with the top bit set on all octets but the
  // last. The loop yields the low group first, so tmp is emptied backwards: 113549 splits into
  // 0x0D, 0x77, 0x06 and goes out as 86 F7 0D. Ten groups of 7 bits are enough for 64 bits.
  auto put = [&](uint64_t v) {
    unsigned char tmp[10];
    int n = 0;
    do {
      tmp[n++] = static_cast<unsigned char>(v & 0x7F);
      v >>= 7;
    } while (v != 0);
    while (n > 1) out->push_back(static_cast<unsigned char>(tmp[--n] | 0x80));
    out->push_back(tmp[0]);
  };
  put(arcs[0] * 40 + arcs[1]);
  for (std::size_t i = 2; i < arcs.size(); ++i) put(arcs[i]);
  return true;
}

// Takes two digits per byte, so an odd length is refused, and so is an empty text. On failure
// `*out` may hold the pairs converted before the bad one.
bool HexBytes(const std::string &hex, std::vector<unsigned char> *out) {
  out->clear();
  if (hex.empty() || hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    char *end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long v = std::strtol(pair.c_str(), &end, 16);
    // strtol stops at the first character it cannot use, so a pair counts only if both were
    // consumed: "4g" stops after the 4 and is refused.
    if (end != pair.c_str() + 2) return false;
    out->push_back(static_cast<unsigned char>(v));
  }
  return true;
}

}  // namespace

std::string PemText(const unsigned char *bytes, std::size_t length, const char *label) {
  uint32_t size = 0;
  // With no buffer the call can only report the size needed, so "buffer too small" is the answer
  // that lets the work go on; any other code means a refusal. The length is checked first because
  // the library takes 32 bits.
  if (length > 0xFFFFFFFFu ||
      KRYNT_PemWriteBlock(label, bytes, static_cast<uint32_t>(length), nullptr, &size) != KRYN_E_BUFFER_TOO_SMALL) {
    return std::string();
  }
  // Sized once and written in place: the text of a key is never copied.
  std::string text(size, '\0');
  if (KRYNT_PemWriteBlock(label, bytes, static_cast<uint32_t>(length), text.data(), &size) != 0) {
    // A failed write may have left part of the key's text in the string.
    Wipe(text);
    return std::string();
  }
  return text;
}

// Fills the two containers that Has and Get read. Options stored before a failure stay stored, and
// a second call on the same object would see the earlier options as repeats.
bool KeyOptions::Parse(const Args &args, const std::set<std::string> &valued, const std::set<std::string> &switches,
                       std::string *out_error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (Has(a)) {
      *out_error = "option " + a + " given twice";
      return false;
    }
    if (valued.count(a) != 0) {
      if (i + 1 == args.size()) {
        *out_error = "option " + a + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, even if it starts with "--". Advancing
      // `i` here keeps the loop from reading the value as an option.
      values_[a] = args[++i];
    } else if (switches.count(a) != 0) {
      switches_.insert(a);
    } else {
      *out_error = "unknown argument '" + a + "'";
      return false;
    }
  }
  return true;
}

// Only valued options are found here; for a switch the result is the fallback, so switches are
// tested with Has. An option given with an empty value returns that empty value, not the fallback.
std::string KeyOptions::Get(const std::string &name, const std::string &fallback) const {
  const auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second;
}

const std::set<std::string> &ExtensionOptions::Valued() {
  static const std::set<std::string> s = {"--ku", "--eku", "--pathlen", "--san"};
  return s;
}

const std::set<std::string> &ExtensionOptions::Switches() {
  static const std::set<std::string> s = {"--ca", "--ee"};
  return s;
}

// The encoder has run before this is called: its result is read here.
bool ExtensionOptions::Add(int32_t rc, const unsigned char *data, uint32_t length, const char *what,
                           std::string *out_error) {
  if (rc != 0) {
    *out_error = std::string("cannot encode the ") + what + ": " + DescribeError(rc);
    return false;
  }
  // The bytes are copied because Build frees the certificate context before the caller can ask for
  // Head.
  values_.emplace_back(data, data + length);
  return true;
}

// Encode has many early returns, so the context is created and freed around it, in one place for
// success and failure alike. Results are appended to values_, and those added before a failure
// remain there.
bool ExtensionOptions::Build(const KeyOptions &options, std::string *out_error) {
  uint32_t context = 0;
  if (const int32_t rc = KRYNT_CertificateCreateContext(&context); rc != 0) {
    *out_error = "cannot encode the extensions: " + DescribeError(rc);
    return false;
  }
  const bool ok = Encode(context, options, out_error);
  KRYNT_CertificateFreeContext(context);
  return ok;
}

// The encoders of one certificate context; each result is copied before the
// next one is made.
bool ExtensionOptions::Encode(uint32_t context, const KeyOptions &options, std::string *out_error) {
  const unsigned char *data = nullptr;
  uint32_t length = 0;
  if (options.Has("--ca") && options.Has("--ee")) {
    *out_error = "--ca and --ee exclude each other";
    return false;
  }
  if (options.Has("--pathlen") && !options.Has("--ca")) {
    *out_error = "--pathlen needs --ca";
    return false;
  }
  if (options.Has("--ca") || options.Has("--ee")) {
    // Without --pathlen this marker goes to the encoder unchanged. The 0 to 255 limit applies only
    // to a value the user typed.
    uint64_t path = KRYN_BC_NO_PATH_LENGTH;
    if (options.Has("--pathlen") && !ParseUnsigned(options.Get("--pathlen"), 255, &path)) {
      *out_error = "--pathlen '" + options.Get("--pathlen") + "': takes 0 to 255";
      return false;
    }
    // A CA's basic constraints are critical; an end entity's are not.
    const bool ca = options.Has("--ca");
    const int32_t rc = KRYNT_CertificateEncodeBasicConstraintsExtension(
        context, ca ? KRYN_BC_CA_TRUE : 0, static_cast<uint32_t>(path), ca ? KRYN_EXT_FLAG_CRITICAL : 0, &length, &data);
    if (!Add(rc, data, length, "basic constraints", out_error))
      return false;
  }
  // A CA without --ku gets the usages a CA needs (keyCertSign, cRLSign),
  // critical: strict verifiers refuse a CA certificate without key usage.
  if (options.Has("--ku") || options.Has("--ca")) {
    // This default survives only when --ku is absent, since Bits overwrites it. "--ca" alone gives
    // keyCertSign and cRLSign, "--ca --ku keyCertSign" gives keyCertSign alone, and "--ee" alone
    // adds no key usage extension.
    uint32_t bits = KRYN_KU_KEY_CERT_SIGN | KRYN_KU_CRL_SIGN;
    if (options.Has("--ku") && !Bits(options.Get("--ku"), kKeyUsages, std::size(kKeyUsages), &bits, out_error)) {
      *out_error = "--ku '" + options.Get("--ku") + "': " + *out_error;
      return false;
    }
    const int32_t rc =
        KRYNT_CertificateEncodeKeyUsageExtension(context, bits, KRYN_EXT_FLAG_CRITICAL, &length, &data);
    if (!Add(rc, data, length, "key usage", out_error))
      return false;
  }
  if (options.Has("--eku")) {
    uint32_t bits = 0;
    if (!Bits(options.Get("--eku"), kExtendedUsages, std::size(kExtendedUsages), &bits, out_error)) {
      *out_error = "--eku '" + options.Get("--eku") + "': " + *out_error;
      return false;
    }
    // The flags are 0 here, so unlike key usage this extension is not marked critical.
    const int32_t rc = KRYNT_CertificateEncodeExtendedKeyUsageExtension(context, bits, 0, &length, &data);
    if (!Add(rc, data, length, "extended key usage", out_error))
      return false;
  }
  if (options.Has("--san")) {
    // Every entry keeps its bytes here until the encoder has run.
    const std::vector<std::string> items = SplitList(options.Get("--san"));
    std::vector<std::vector<unicode>> texts;
    std::vector<std::vector<unsigned char>> raws;
    std::vector<KRYN_ExtAltName> names;
    // An item adds at most one entry to texts or raws, so neither outer vector has to grow in the
    // loop. The entries in names hold bare pointers into the inner buffers, so both must live
    // until the encoder returns.
    texts.reserve(items.size());
    raws.reserve(items.size());
    for (const std::string &item : items) {
      // Only the first colon separates, so "uri:a:b" has the kind "uri" and the value "a:b".
      // Without a colon the whole item is the kind and the value is empty.
      const std::size_t colon = item.find(':');
      const std::string kind = item.substr(0, colon), value = colon == std::string::npos ? "" : item.substr(colon + 1);
      KRYN_ExtAltName n{};
      // Converts value and keeps it in texts. The pointer is taken after the move, from the stored
      // vector, because u is gone when the lambda returns. A vector of 3 units is recorded with
      // length 2.
      auto text = [&](uint16_t type) {
        std::vector<unicode> u;
        // The length counts units, without the terminator.
        if (!ToUnicode(value, &u) || u.size() - 1 > UINT16_MAX) return false;
        texts.push_back(std::move(u));
        n = {type, static_cast<uint16_t>(texts.back().size() - 1), texts.back().data()};
        return true;
      };
      auto raw = [&](uint16_t type, std::vector<unsigned char> bytes) {
        raws.push_back(std::move(bytes));
        n = {type, static_cast<uint16_t>(raws.back().size()), raws.back().data()};
      };
      bool ok = true;
      if (kind == "email") ok = text(KRYN_ALTNAME_RFC822);
      else if (kind == "dns") ok = text(KRYN_ALTNAME_DNS);
      else if (kind == "uri") ok = text(KRYN_ALTNAME_URI);
      else if (kind == "dir") ok = text(KRYN_ALTNAME_DIRECTORY);
      else if (kind == "ip") {
        // Sixteen bytes hold either address family. IPv4 is tried first and passes on 4 bytes in
        // network order; otherwise IPv6 passes on 16. inet_pton returns 1 only for a well-formed
        // address.
        unsigned char addr[16];
        if (inet_pton(AF_INET, value.c_str(), addr) == 1) raw(KRYN_ALTNAME_IP, {addr, addr + 4});
        else if (inet_pton(AF_INET6, value.c_str(), addr) == 1) raw(KRYN_ALTNAME_IP, {addr, addr + 16});
        else ok = false;
      } else if (kind == "rid") {
        std::vector<unsigned char> oid;
        ok = OidContents(value, &oid);
        if (ok) raw(KRYN_ALTNAME_REGISTERED_ID, oid);
      } else if (kind == "other" || kind == "x400" || kind == "edi") {
        // These three kinds are given as hex, and the bytes are handed to the encoder as they
        // stand.
        std::vector<unsigned char> bytes;
        ok = HexBytes(value, &bytes);
        if (ok)
          raw(kind == "other" ? KRYN_ALTNAME_OTHER : kind == "x400" ? KRYN_ALTNAME_X400 : KRYN_ALTNAME_EDI_PARTY,
              bytes);
      } else {
        ok = false;
      }
      if (!ok) {
        *out_error = "--san '" + item + "': bad alternative name (dns:, email:, uri:, ip:, dir:, rid:, other:, x400:, edi:)";
        return false;
      }
      names.push_back(n);
    }
    // Checked before the count is narrowed to 16 bits below.
    if (names.size() > UINT16_MAX) {
      *out_error = "too many alternative names";
      return false;
    }
    const KRYN_ExtAltNames list{0, static_cast<uint16_t>(names.size()), names.data()};
    const int32_t rc = KRYNT_CertificateEncodeSubjectAltNamesExtension(context, &list, 0, &length, &data);
    if (!Add(rc, data, length, "alternative names", out_error))
      return false;
  }
  return true;
}

// Rebuilds the list from values_ on each call. The nodes are allocated in one step before linking,
// so the addresses stored in `next` stay good: three values give 0 -> 1 -> 2 -> null. The list
// borrows from this object and must not be used after it is gone, or after another Build or Head.
const KRYN_ASN1_Extensions *ExtensionOptions::Head() {
  nodes_.assign(values_.size(), KRYN_ASN1_Extensions{});
  for (std::size_t i = 0; i < values_.size(); ++i) {
    nodes_[i].length = static_cast<uint32_t>(values_[i].size());
    nodes_[i].data = values_[i].data();
    nodes_[i].next = i + 1 < values_.size() ? &nodes_[i + 1] : nullptr;
  }
  return nodes_.empty() ? nullptr : nodes_.data();
}

bool ValidityOptions(const KeyOptions &options, int64_t *out_before, int64_t *out_after, std::string *out_error) {
  if (options.Has("--not-before") || options.Has("--not-after")) {
    // Get returns an empty text for an absent option and ParseSigned refuses that, so giving only
    // one of the two dates fails here. The outputs are meaningful only when the function returns
    // true.
    if (options.Has("--days") || !ParseSigned(options.Get("--not-before"), out_before) ||
        !ParseSigned(options.Get("--not-after"), out_after)) {
      *out_error = options.Has("--days") || !options.Has("--not-before") || !options.Has("--not-after")
                       ? "give --not-before and --not-after together (seconds since 1970), or --days"
                       : "--not-before '" + options.Get("--not-before") + "' / --not-after '" +
                             options.Get("--not-after") + "': seconds since 1970";
      return false;
    }
    return true;
  }
  // Stays 365 unless --days is given. ParseUnsigned bounds the top only, so zero is refused
  // separately. A day counts as 86400 seconds: "--days 1" ends exactly that long after the start.
  uint64_t days = 365;
  if (options.Has("--days") && (!ParseUnsigned(options.Get("--days"), 36500, &days) || days == 0)) {
    *out_error = "--days '" + options.Get("--days") + "': takes 1 to 36500";
    return false;
  }
  *out_before = static_cast<int64_t>(time(nullptr));
  *out_after = *out_before + static_cast<int64_t>(days) * 86400;
  return true;
}

// The other schemes by name, for the signing verbs whose key's kind the
// name must fit (signdata): PSS, ECDSA and EdDSA.
static bool OtherSignatureName(const std::string &sig, uint32_t *out_code) {
  // Names are matched exactly, and `*out_code` is left alone when none fits.
  static const struct {
    const char *name;
    uint32_t code;
  } kNames[] = {
      {"pss-sha256", KRYN_SIG_ALG_PSS_SHA256},     {"pss-sha384", KRYN_SIG_ALG_PSS_SHA384},
      {"pss-sha512", KRYN_SIG_ALG_PSS_SHA512},     {"ecdsa-sha256", KRYN_SIG_ALG_ECDSA_SHA256},
      {"ecdsa-sha384", KRYN_SIG_ALG_ECDSA_SHA384}, {"ecdsa-sha512", KRYN_SIG_ALG_ECDSA_SHA512},
      {"ed25519", KRYN_SIG_ALG_ED25519},
  };
  for (const auto &n : kNames) {
    if (sig == n.name) {
      *out_code = n.code;
      return true;
    }
  }
  return false;
}

// Beyond the SHA names, this takes "md5" when `request` is false, and the PSS, ECDSA and Ed25519
// names in both cases. Whether the scheme suits a given key is not examined here.
bool SignatureOption(const KeyOptions &options, bool request, uint32_t *out_code, std::string *out_error) {
  const std::string sig = options.Get("--sig", "sha256");
  uint32_t code = 0;
  if (sig == "sha1") code = KRYN_SIG_ALG_SHA1_RSA;
  else if (sig == "sha256") code = KRYN_SIG_ALG_SHA256_RSA;
  else if (sig == "sha384") code = KRYN_SIG_ALG_SHA384_RSA;
  else if (sig == "sha512") code = KRYN_SIG_ALG_SHA512_RSA;
  else if (sig == "md5" && !request) code = KRYN_SIG_ALG_MD5_RSA;
  else if (OtherSignatureName(sig, &code)) return (*out_code = code), true;
  else {
    *out_error = "--sig '" + sig + "': unknown signature algorithm";
    return false;
  }
  // Only the plain hash names get this far. The schemes from OtherSignatureName have already
  // returned, so their codes never carry the flag.
  if (request && !options.Has("--vendor-ids")) code |= KRYN_SIG_ALG_STANDARD_IDS;
  *out_code = code;
  return true;
}

bool WriteOutput(const std::string &path, const unsigned char *bytes, std::size_t length, const char *label,
                 bool pem, bool secret, bool force, std::string *out_error) {
  std::string text;
  const unsigned char *p = bytes;
  std::size_t n = length;
  if (pem) {
    text = PemText(bytes, length, label);
    if (text.empty()) {
      *out_error = path + ": cannot be written as PEM";
      return false;
    }
    // From here p points into text, so the string must stay unchanged until the file is written.
    p = reinterpret_cast<const unsigned char *>(text.data());
    n = text.size();
  }
  const bool ok = WriteFileAtomically(path, p, n, secret ? 0600 : 0644, force, out_error);
  // Done whether or not the write succeeded, since the PEM text may hold a key. For DER output the
  // string is empty.
  Wipe(text);
  return ok;
}

bool WriteOutput(const std::string &path, const unsigned char *bytes, std::size_t length, const char *label,
                 bool pem, bool secret, std::string *out_error) {
  return WriteOutput(path, bytes, length, label, pem, secret, false, out_error);
}

int32_t AddWrappedKeyFile(uint32_t cache, const std::string &path, std::string *out_error) {
  std::vector<unsigned char> key;
  int32_t rc = 0;
  // ReadKeyFile has already set both the message and the code.
  if (!ReadKeyFile(path, &key, out_error, &rc)) return rc;
  rc = key.size() > UINT32_MAX ? KRYN_E_BAD_PARAMETER
                               : KRYNT_CacheAddElement(cache, KRYN_PEM_WRAPPED_KEY, key.data(),
                                                       static_cast<uint32_t>(key.size()));
  // Wiped before the result is looked at, so a refused key is cleared as well.
  Wipe(key);
  if (rc != 0) *out_error = path;
  return rc;
}

// A handle of 0 means that step of Open was not reached. The handles are released in the reverse
// order of their creation.
WrappedKeySession::~WrappedKeySession() {
  if (context_ != 0) KRYNT_CertificateFreeContext(context_);
  if (cache_ != 0) KRYNT_CacheFreeContext(cache_);
}

// An early return leaves the handles made so far in the members, and the destructor frees them.
// Call it once per object, because the destructor knows only the handles stored last.
int32_t WrappedKeySession::Open(const std::string &key_path, std::string *out_error) {
  if (const int32_t rc = KRYNT_CacheCreateContext(&cache_); rc != 0) return rc;
  if (const int32_t rc = AddWrappedKeyFile(cache_, key_path, out_error); rc != 0) return rc;
  return KRYNT_CertificateCreateContext(&context_);
}

bool ReadKeyFile(const std::string &path, std::vector<unsigned char> *out, std::string *out_error,
                 int32_t *out_rc) {
  int32_t ignored = 0;
  // Lets the code below set the result without asking each time whether the caller wants it.
  int32_t &rc = out_rc != nullptr ? *out_rc : ignored;
  // Set in advance, so the early returns below report this code unless a later step replaces it.
  rc = KRYN_E_FILE_OPEN;
  std::vector<unsigned char> data;
  if (!ReadFileBytes(path, &data, out_error, true)) return false;
  // PEM when the file has a whole block: its first one, read by the
  // library's PEM reader (the key cache's), whose buffer is zeroed when the
  // cache goes; else the bytes as they are.
  uint32_t cache = 0;
  // The size is tested first, so an oversized file creates no cache and this return has none to
  // free.
  if (data.size() > UINT32_MAX || KRYNT_CacheCreateContext(&cache) != 0) {
    Wipe(data);
    *out_error = "cannot read " + path;
    return false;
  }
  uint32_t type = 0, length = 0;
  const unsigned char *der = nullptr;
  // Index 0 asks for the first block. Its type is received but not examined, so a block is
  // accepted under whatever label the reader takes.
  const int32_t found =
      KRYNT_CachePemBlock(cache, data.data(), static_cast<uint32_t>(data.size()), 0, &type, &der, &length);
  // No PEM block means the file is used as raw bytes. Swapping hands the buffer over without
  // making another copy of the key.
  if (found == KRYN_E_NOT_FOUND) {
    KRYNT_CacheFreeContext(cache);
    out->swap(data);
    rc = 0;
    return true;
  }
  const bool decoded = found == 0 && length != 0;
  if (decoded) {
    // `der` belongs to the cache, so the bytes must be copied out before the cache is freed.
    // Reserving first means a single allocation.
    out->reserve(length);
    out->assign(der, der + length);
  }
  // Both cleanups come before the test of `decoded`, so a malformed block leaves nothing behind
  // either.
  KRYNT_CacheFreeContext(cache);
  Wipe(data);
  if (!decoded) {
    *out_error = "empty or malformed PEM block in " + path;
    rc = KRYN_E_BAD_FORMAT;
    return false;
  }
  rc = 0;
  return true;
}

}  // namespace krynt::tool
