/*
 * Walks a DER-encoded PFX and builds the Pkcs12Structure tree from it. ReadPkcs12Structure clears
 * the result and calls Read, which unwraps the nested layers, gives each safe to Safe and then
 * takes the MAC fields; Safe hands a data safe's octets to Bags, which uses Protection and
 * Attributes. The helpers report failure by returning false and may leave their outputs half
 * filled, because Read turns that into KRYN_E_DECODE and ReadPkcs12Structure then empties the
 * whole result. While parsing, a Part only points into the caller's buffer; the finished views own
 * their strings and vectors.
 */
#include "core/store/pkcs12_structure.h"

#include <new>

#include "asn1/dasn1.h"
#include "asn1/element.h"
#include "krynt_errors.h"

namespace krynt::store {
namespace {

// Full identifier octets, class and constructed bit included: a test against kOctets also refuses
// 0x24, the constructed form of an OCTET STRING.
constexpr unsigned char kSequence = 0x30, kSet = 0x31, kOid = 0x06, kOctets = 0x04, kInteger = 0x02,
                        kBmpString = 0x1E, kExplicit0 = 0xA0;

// One definite-length element: its first identifier octet and contents.
struct Part {
  unsigned char tag = 0;
  // Borrowed from the DER input, never owned, so a Part must not outlive the buffer it was read
  // from.
  const unsigned char *contents = nullptr;
  std::size_t length = 0;
  // Identifier, length and contents octets together: 02 01 03 has length 1 and total 3. Stepping
  // to the next sibling needs this, not `length`.
  std::size_t total = 0;
};

bool ReadPart(const unsigned char *p, std::size_t n, Part *out) {
  DASN1_element e;
  // The test for n == 0 has to come first, as p[0] is read below. Refusing indefinite lengths here
  // gives the callers a known size to step over.
  if (n == 0 || DASN1_I_decode(p, n, &e) != 0 || e.indefinite) return false;
  // Just the first octet is kept. A tag number spread over several octets is not told apart from
  // others with the same first octet.
  out->tag = p[0];
  // No BIT STRING is read here, so the contents start after the length octets.
  out->contents = e.contents;
  out->length = e.contents_length;
  out->total = DASN1_I_getLength(e);
  return true;
}

// The elements that fill the contents of `e` exactly, which must carry `tag`.
bool Children(const Part &e, unsigned char tag, std::vector<Part> *out) {
  out->clear();
  if (e.tag != tag) return false;
  // Each round starts where the previous element ended, and `e.length - at` bounds the read to the
  // parent. For contents 02 01 03 04 00, `at` goes 0, 3, 5 and the loop ends with two children.
  // Empty contents succeed with an empty list, so callers check the count before indexing.
  for (std::size_t at = 0; at < e.length;) {
    Part child;
    if (!ReadPart(e.contents + at, e.length - at, &child)) return false;
    out->push_back(child);
    at += child.total;
  }
  return true;
}

// One element that fills p[0..n) exactly.
bool Whole(const unsigned char *p, std::size_t n, Part *out) { return ReadPart(p, n, out) && out->total == n; }

// The dotted text of an OBJECT IDENTIFIER, as the library prints every
// identifier; false for one the printer refuses.
bool Dotted(const Part &e, std::string *out) {
  return e.tag == kOid && DASN1_OidContentsText(e.contents, e.length, false, 0, out) == 0;
}

// A non-negative INTEGER of at most eight octets.
bool Integer(const Part &e, uint64_t *out) {
  // Eight octets with the top bit clear keep the value below 2^63, so the shifts below lose
  // nothing. A leading zero octet counts towards the eight.
  if (e.tag != kInteger || e.length == 0 || e.length > 8 || (e.contents[0] & 0x80) != 0) return false;
  uint64_t v = 0;
  // Big-endian: 07 D0 gives 7, then 7 * 256 + 208 = 2000.
  for (std::size_t i = 0; i < e.length; ++i) v = v << 8 | e.contents[i];
  *out = v;
  return true;
}

// The names of the algorithms and types a PFX carries.
struct KnownOid {
  const char *dotted, *name;
};
constexpr KnownOid kNames[] = {
    {"1.2.840.113549.1.12.1.1", "pbeWithSHA1And128BitRC4"},
    {"1.2.840.113549.1.12.1.2", "pbeWithSHA1And40BitRC4"},
    {"1.2.840.113549.1.12.1.3", "pbeWithSHA1And3-KeyTripleDES-CBC"},
    {"1.2.840.113549.1.12.1.4", "pbeWithSHA1And2-KeyTripleDES-CBC"},
    {"1.2.840.113549.1.12.1.5", "pbeWithSHA1And128BitRC2-CBC"},
    {"1.2.840.113549.1.12.1.6", "pbeWithSHA1And40BitRC2-CBC"},
    {"1.2.840.113549.1.5.13", "PBES2"},
    {"1.2.840.113549.1.5.12", "PBKDF2"},
    {"2.16.840.1.101.3.4.1.2", "AES-128-CBC"},
    {"2.16.840.1.101.3.4.1.22", "AES-192-CBC"},
    {"2.16.840.1.101.3.4.1.42", "AES-256-CBC"},
    {"1.2.840.113549.3.7", "DES-EDE3-CBC"},
    {"1.3.14.3.2.7", "DES-CBC"},
    {"1.2.840.113549.2.7", "hmacWithSHA1"},
    {"1.2.840.113549.2.8", "hmacWithSHA224"},
    {"1.2.840.113549.2.9", "hmacWithSHA256"},
    {"1.2.840.113549.2.10", "hmacWithSHA384"},
    {"1.2.840.113549.2.11", "hmacWithSHA512"},
    {"1.2.840.113549.2.5", "md5"},
    {"1.3.14.3.2.26", "sha1"},
    {"2.16.840.1.101.3.4.2.4", "sha224"},
    {"2.16.840.1.101.3.4.2.1", "sha256"},
    {"2.16.840.1.101.3.4.2.2", "sha384"},
    {"2.16.840.1.101.3.4.2.3", "sha512"},
};
constexpr const char *kPbes2 = "1.2.840.113549.1.5.13";
constexpr const char *kPbkdf2 = "1.2.840.113549.1.5.12";
constexpr const char *kData = "1.2.840.113549.1.7.1";
constexpr const char *kEncryptedData = "1.2.840.113549.1.7.6";
constexpr const char *kEnvelopedData = "1.2.840.113549.1.7.3";
constexpr const char *kBagArc = "1.2.840.113549.1.12.10.1.";  // followed by the bag number 1 to 6
constexpr const char *kFriendlyName = "1.2.840.113549.1.9.20";
constexpr const char *kLocalKeyId = "1.2.840.113549.1.9.21";

// Falls back to the dotted text, so an unknown algorithm is reported and not treated as an error.
// Parsing decisions compare OIDs, not these names, so a changed name in the table affects the
// display alone.
std::string Name(const std::string &dotted) {
  for (const KnownOid &k : kNames)
    if (dotted == k.dotted) return k.name;
  return dotted;
}

// The length test admits exactly one character after the arc: a final "2" gives kShroudedKey,
// while "10" is too long and "7" is out of range, and both give kOther. The cast relies on the
// enum values matching the bag numbers.
Pkcs12BagType BagType(const std::string &dotted) {
  const std::string arc = kBagArc;
  if (dotted.size() == arc.size() + 1 && dotted.compare(0, arc.size(), arc) == 0) {
    const char n = dotted.back();
    if (n >= '1' && n <= '6') return static_cast<Pkcs12BagType>(n - '0');
  }
  return Pkcs12BagType::kOther;
}

// AlgorithmIdentifier: its OID and, when present, its parameters.
bool Algorithm(const Part &e, std::string *oid, std::vector<Part> *params) {
  std::vector<Part> parts;
  if (!Children(e, kSequence, &parts) || parts.empty() || parts.size() > 2 || !Dotted(parts[0], oid)) return false;
  // Zero or one entry, so the caller tells absent parameters from present ones by the size.
  params->assign(parts.begin() + 1, parts.end());
  return true;
}

// A password-based encryption AlgorithmIdentifier.
bool Protection(const Part &e, Pkcs12Protection *out) {
  std::vector<Part> params, p;
  if (!Algorithm(e, &out->scheme_oid, &params)) return false;
  out->scheme = Name(out->scheme_oid);
  // Holds for both branches below: missing parameters, or a NULL in their place, fail the read. An
  // unknown scheme also gets this far and must then have the salt and iterations layout of the
  // PKCS#12 schemes.
  if (params.size() != 1 || !Children(params[0], kSequence, &p)) return false;
  if (out->scheme_oid == kPbes2) {
    // keyDerivationFunc, encryptionScheme.
    std::string kdf, cipher;
    std::vector<Part> kdf_params, cipher_params, k;
    if (p.size() != 2 || !Algorithm(p[0], &kdf, &kdf_params) || !Algorithm(p[1], &cipher, &cipher_params)) {
      return false;
    }
    out->kdf = Name(kdf);
    out->cipher = Name(cipher);
    // For a key derivation other than PBKDF2 the parameters stay unread and the call still
    // succeeds, with `iterations` 0 and `prf` empty.
    if (kdf == kPbkdf2 && kdf_params.size() == 1 && Children(kdf_params[0], kSequence, &k) && k.size() >= 2) {
      // salt, iterationCount, keyLength OPTIONAL, prf DEFAULT hmacWithSHA1
      if (!Integer(k[1], &out->iterations)) return false;
      out->prf = "hmacWithSHA1";
      // Both keyLength and prf are optional, so position alone can't identify the third element.
      // Its tag does: keyLength is an INTEGER, prf a SEQUENCE and always last.
      if (k.size() > 2 && k.back().tag == kSequence) {
        std::string prf;
        std::vector<Part> prf_params;
        if (!Algorithm(k.back(), &prf, &prf_params)) return false;
        out->prf = Name(prf);
      }
    }
    return true;
  }
  // The PKCS#12 schemes: salt and iterations.
  return p.size() == 2 && p[0].tag == kOctets && Integer(p[1], &out->iterations);
}

// Collects the friendly name and local key id of one bag. A malformed attribute fails the read,
// whereas a well-formed one with another OID or an unexpected value type is ignored. If an
// attribute occurs twice, the later value replaces the earlier.
bool Attributes(const Part &set, Pkcs12BagView *bag) {
  std::vector<Part> attrs;
  if (!Children(set, kSet, &attrs)) return false;
  for (const Part &a : attrs) {
    std::vector<Part> parts, values;
    std::string oid;
    if (!Children(a, kSequence, &parts) || parts.size() != 2 || !Dotted(parts[0], &oid) ||
        !Children(parts[1], kSet, &values)) {
      return false;
    }
    // Both attributes wanted here are single-valued; one with no value or several is passed over,
    // which also makes values[0] valid below.
    if (values.size() != 1) continue;
    const Part &v = values[0];
    if (oid == kFriendlyName && v.tag == kBmpString && v.length % 2 == 0) {
      bag->has_friendly_name = true;
      bag->friendly_name.clear();
      for (std::size_t i = 0; i + 1 < v.length; i += 2) {
        // Big-endian pairs: 00 41 00 62 becomes 0x0041, 0x0062.
        bag->friendly_name.push_back(static_cast<unicode>(v.contents[i] << 8 | v.contents[i + 1]));
      }
      // Appended even to an empty BMPString, so a present name is never an empty vector.
      bag->friendly_name.push_back(0);
    } else if (oid == kLocalKeyId && v.tag == kOctets) {
      bag->local_key_id.assign(v.contents, v.contents + v.length);
    }
  }
  return true;
}

// SafeContents: SEQUENCE OF SafeBag.
bool Bags(const unsigned char *p, std::size_t n, std::vector<Pkcs12BagView> *out) {
  Part contents;
  std::vector<Part> bags;
  if (!Whole(p, n, &contents) || !Children(contents, kSequence, &bags)) return false;
  for (const Part &b : bags) {
    std::vector<Part> parts;
    Pkcs12BagView bag;
    Part value;
    // The count is tested before parts[0] and parts[1] are touched; keep that order. The [0]
    // wrapper must hold exactly one element.
    if (!Children(b, kSequence, &parts) || parts.size() < 2 || parts.size() > 3 || !Dotted(parts[0], &bag.type_oid) ||
        parts[1].tag != kExplicit0 || !Whole(parts[1].contents, parts[1].length, &value)) {
      return false;
    }
    // Other bag types are listed by type and attributes only. Their value is not opened, so a
    // nested SafeContents bag appears as one entry and its inner bags do not.
    bag.type = BagType(bag.type_oid);
    if (bag.type == Pkcs12BagType::kShroudedKey) {
      // EncryptedPrivateKeyInfo: its algorithm, then the encrypted key.
      std::vector<Part> epki;
      if (!Children(value, kSequence, &epki) || epki.size() != 2 || !Protection(epki[0], &bag.protection)) {
        return false;
      }
      bag.has_protection = true;
    }
    if (parts.size() == 3 && !Attributes(parts[2], &bag)) return false;
    out->push_back(std::move(bag));
  }
  return true;
}

// Fills one view from a ContentInfo. The content must be a single well-formed element whatever its
// type, but an unrecognised type is no error: it keeps its OID and stays kOther.
bool Safe(const Part &info, Pkcs12SafeView *out) {
  std::vector<Part> parts;
  Part content;
  if (!Children(info, kSequence, &parts) || parts.size() != 2 || !Dotted(parts[0], &out->type_oid) ||
      parts[1].tag != kExplicit0 || !Whole(parts[1].contents, parts[1].length, &content)) {
    return false;
  }
  if (out->type_oid == kData) {
    out->type = Pkcs12SafeType::kData;
    if (content.tag != kOctets) return false;
    out->bags_readable = true;
    // The octets hold a DER encoding of their own, which Bags parses from the start.
    return Bags(content.contents, content.length, &out->bags);
  }
  if (out->type_oid == kEncryptedData) {
    out->type = Pkcs12SafeType::kEncryptedData;
    // EncryptedData: version, EncryptedContentInfo (type, algorithm, [0] octets).
    std::vector<Part> data, eci;
    // The algorithm is eci[1]; the version, the inner content type and the encrypted octets are
    // not examined.
    if (!Children(content, kSequence, &data) || data.size() != 2 || !Children(data[1], kSequence, &eci) ||
        eci.size() < 2 || !Protection(eci[1], &out->protection)) {
      return false;
    }
    out->has_protection = true;
    return true;
  }
  if (out->type_oid == kEnvelopedData) out->type = Pkcs12SafeType::kEnvelopedData;
  return true;
}

// Goes down through PFX, ContentInfo, [0], OCTET STRING and the SEQUENCE inside it, relying on
// short-circuit evaluation so that each layer is used only after it was read. A null `der` ends as
// KRYN_E_DECODE. `out` must arrive freshly constructed, since safes are appended and an omitted
// MAC iteration count keeps its initial 1.
int32_t Read(const unsigned char *der, std::size_t length, Pkcs12Structure *out) {
  Part pfx, auth, list;
  std::vector<Part> parts, ci, safes;
  uint64_t version = 0;
  std::string oid;
  if (der == nullptr || !Whole(der, length, &pfx) || !Children(pfx, kSequence, &parts) || parts.size() < 2 ||
      parts.size() > 3 || !Integer(parts[0], &version) || version != 3) {
    return KRYN_E_DECODE;
  }
  // authSafe: data whose octets are the AuthenticatedSafe.
  if (!Children(parts[1], kSequence, &ci) || ci.size() != 2 || !Dotted(ci[0], &oid) || oid != kData ||
      ci[1].tag != kExplicit0 || !Whole(ci[1].contents, ci[1].length, &auth) || auth.tag != kOctets ||
      !Whole(auth.contents, auth.length, &list) || !Children(list, kSequence, &safes)) {
    return KRYN_E_DECODE;
  }
  // One unreadable safe rejects the whole file; no partial list is returned.
  for (const Part &s : safes) {
    Pkcs12SafeView safe;
    if (!Safe(s, &safe)) return KRYN_E_DECODE;
    out->safes.push_back(std::move(safe));
  }
  if (parts.size() == 3) {
    // MacData: DigestInfo (algorithm, digest), salt, iterations DEFAULT 1.
    std::vector<Part> mac, digest_info, params;
    if (!Children(parts[2], kSequence, &mac) || mac.size() < 2 || mac.size() > 3 ||
        !Children(mac[0], kSequence, &digest_info) || digest_info.size() != 2 ||
        !Algorithm(digest_info[0], &out->mac_digest_oid, &params) || digest_info[1].tag != kOctets ||
        mac[1].tag != kOctets || (mac.size() == 3 && !Integer(mac[2], &out->mac_iterations))) {
      return KRYN_E_DECODE;
    }
    out->has_mac = true;
    out->mac_digest = Name(out->mac_digest_oid);
    // Only the sizes of digest and salt are recorded; the MAC is not checked here.
    out->mac_length = digest_info[1].length;
    out->mac_salt_length = mac[1].length;
  }
  return 0;
}

}  // namespace

// Clearing before the read lets a caller reuse `out` without old safes staying in front of the new
// ones. Running out of memory in the containers becomes a return code here, again with an empty
// result.
int32_t ReadPkcs12Structure(const unsigned char *der, std::size_t length, Pkcs12Structure *out) {
  if (out == nullptr) return KRYN_E_BAD_PARAMETER;
  *out = Pkcs12Structure();
  try {
    const int32_t rc = Read(der, length, out);
    if (rc != 0) *out = Pkcs12Structure();
    return rc;
  } catch (const std::bad_alloc &) {
    *out = Pkcs12Structure();
    return KRYN_E_NO_MEMORY;
  }
}

}  // namespace krynt::store
