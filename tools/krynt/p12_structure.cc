/*
 * Walks the DER of a PFX from the outside in and copies out what can be read without decrypting.
 * ReadP12Structure checks the outer frame, then hands each entry of the AuthenticatedSafe to Safe,
 * which reads a plain safe's contents through Bags and Attributes and takes from an encrypted one
 * only its algorithm, through Protection. Small helpers test the tag and extent of an element
 * before its content is used. They answer false on a mismatch and the callers pass that up, so one
 * misplaced part refuses the whole file. OidName turns the OIDs met on the way into the names that
 * the printing code shows and compares.
 */
#include "tools/krynt/p12_structure.h"

#include <cstring>

#include "krynt_base.h"
#include "tools/krynt/der.h"
#include "tools/krynt/text.h"

namespace krynt::tool {

namespace {

// Bare universal tag numbers, without the constructed bit: a SEQUENCE, encoded as 0x30, is number
// 0x10 with the constructed flag held apart in DerElement.
constexpr unsigned kSequence = 0x10, kSet = 0x11, kOid = 0x06, kOctets = 0x04, kInteger = 0x02;

// The class has to match as well as the number. Class 0 is universal and class 2, used by
// Explicit0, is context-specific.
bool Is(const DerElement &e, unsigned cls, unsigned number) { return e.cls == cls && e.number == number; }
bool IsUniversal(const DerElement &e, unsigned number) { return Is(e, 0, number); }

// The children of a constructed element; false unless they fill it exactly.
bool Children(const DerElement &e, std::vector<DerElement> *out) {
  // The constructed test comes first because the content of a primitive element is a plain value,
  // not a list of elements.
  return e.constructed && ReadDerChildren(e.content, e.length, out);
}

// One element that fills p[0..n) exactly.
bool Whole(const unsigned char *p, std::size_t n, DerElement *out) {
  // Refuses trailing bytes. For 30 03 02 01 03 the header is 2 and the length 3, so n must be 5.
  return ReadDer(p, n, out) && out->header + out->length == n;
}

// Also false when OidDotted gives no text for the octets, so after a true result the OID is never
// empty.
bool Oid(const DerElement &e, std::string *out) {
  if (!IsUniversal(e, kOid) || e.constructed || e.length == 0) return false;
  *out = OidDotted(e.content, e.length);
  return !out->empty();
}

// Reads a non-negative INTEGER of one to eight octets. A set top bit in the first octet means a
// negative number and is refused, so results stay below 2^63. On failure out is not written, which
// lets callers keep a default in it.
bool Integer(const DerElement &e, uint64_t *out) {
  if (!IsUniversal(e, kInteger) || e.constructed || e.length == 0 || e.length > 8 || (e.content[0] & 0x80) != 0) {
    return false;
  }
  uint64_t v = 0;
  // Big-endian: 08 00 becomes 8, then 8 << 8 | 0 = 2048. A leading zero octet adds nothing, so 00
  // 80 is 128.
  for (std::size_t i = 0; i < e.length; ++i) v = v << 8 | e.content[i];
  *out = v;
  return true;
}

// The content of [0] EXPLICIT around one element.
bool Explicit0(const DerElement &e, DerElement *out) {
  return Is(e, 2, 0) && e.constructed && Whole(e.content, e.length, out);
}

// AlgorithmIdentifier: its OID and, when present, its parameters.
bool Algorithm(const DerElement &e, std::string *oid, std::vector<DerElement> *params) {
  std::vector<DerElement> parts;
  // One or two parts, so params ends up with no element or a single one.
  if (!IsUniversal(e, kSequence) || !Children(e, &parts) || parts.empty() || parts.size() > 2) return false;
  if (!Oid(parts[0], oid)) return false;
  params->assign(parts.begin() + 1, parts.end());
  return true;
}

// A password-based encryption AlgorithmIdentifier.
bool Protection(const DerElement &e, P12Protection *out) {
  std::string oid;
  std::vector<DerElement> params;
  if (!Algorithm(e, &oid, &params)) return false;
  // Set before the parameters are checked, so a false result can leave out partly filled. Callers
  // pass a local object and drop it on failure.
  out->scheme = OidName(oid);
  std::vector<DerElement> p;
  // PBES2 and the PKCS#12 schemes both have one SEQUENCE as their parameters; what is inside it
  // depends on the OID, hence the branch below.
  if (params.size() != 1 || !IsUniversal(params[0], kSequence) || !Children(params[0], &p)) return false;
  if (oid == "1.2.840.113549.1.5.13") {
    // PBES2: key derivation and encryption scheme.
    if (p.size() != 2) return false;
    std::string kdf, cipher;
    std::vector<DerElement> kdf_params, cipher_params;
    if (!Algorithm(p[0], &kdf, &kdf_params) || !Algorithm(p[1], &cipher, &cipher_params)) return false;
    out->kdf = OidName(kdf);
    out->cipher = OidName(cipher);
    std::vector<DerElement> k;
    // Another key derivation function, or PBKDF2 parameters of another shape, is not refused here:
    // its names are kept, iterations stays 0 and prf stays empty.
    if (kdf == "1.2.840.113549.1.5.12" && kdf_params.size() == 1 && IsUniversal(kdf_params[0], kSequence) &&
        Children(kdf_params[0], &k) && k.size() >= 2) {
      // salt, iterationCount, keyLength OPTIONAL, prf DEFAULT hmacWithSHA1
      if (!Integer(k[1], &out->iterations)) return false;
      out->prf = "hmacWithSHA1";
      // keyLength and prf are both optional, and the tag of the last element tells which is there.
      // Salt, 2048, 32 ends in an INTEGER and keeps the default; with a SEQUENCE at the end, that
      // names the prf.
      if (k.size() > 2 && IsUniversal(k.back(), kSequence)) {
        std::string prf;
        std::vector<DerElement> prf_params;
        if (!Algorithm(k.back(), &prf, &prf_params)) return false;
        out->prf = OidName(prf);
      }
    }
    return true;
  }
  // The PKCS#12 schemes: salt and iterations.
  return p.size() == 2 && IsUniversal(p[0], kOctets) && Integer(p[1], &out->iterations);
}

// BMPString octets as UTF-8.
std::string BmpText(const DerElement &e) {
  std::vector<unicode> units;
  // Each pair of octets is one big-endian unit, so 00 4B gives 0x4B, "K". The bound i + 1 keeps
  // the second octet inside the content.
  for (std::size_t i = 0; i + 1 < e.length; i += 2) {
    units.push_back(static_cast<unicode>(e.content[i] << 8 | e.content[i + 1]));
  }
  // Utf8 gets only a pointer, so the text needs a terminating zero; it also keeps the vector from
  // being empty for an empty name.
  units.push_back(0);
  return Utf8(units.data());
}

// A malformed attribute fails the whole set, but an unknown one, one without exactly one value, or
// a known one whose value has an unexpected type is skipped. If an attribute is repeated, the last
// usable value stays.
bool Attributes(const DerElement &set, P12Bag *bag) {
  std::vector<DerElement> attrs;
  if (!IsUniversal(set, kSet) || !Children(set, &attrs)) return false;
  for (const DerElement &a : attrs) {
    std::vector<DerElement> parts, values;
    std::string oid;
    if (!IsUniversal(a, kSequence) || !Children(a, &parts) || parts.size() != 2 || !Oid(parts[0], &oid) ||
        !IsUniversal(parts[1], kSet) || !Children(parts[1], &values)) {
      return false;
    }
    if (values.size() != 1) continue;
    if (oid == "1.2.840.113549.1.9.20" && IsUniversal(values[0], 0x1E) && values[0].length % 2 == 0) {
      bag->friendly_name = BmpText(values[0]);
    } else if (oid == "1.2.840.113549.1.9.21" && IsUniversal(values[0], kOctets)) {
      bag->local_key_id.assign(values[0].content, values[0].content + values[0].length);
    }
  }
  return true;
}

// SafeContents: SEQUENCE OF SafeBag.
bool Bags(const unsigned char *p, std::size_t n, std::vector<P12Bag> *out) {
  DerElement contents;
  std::vector<DerElement> bags;
  if (!Whole(p, n, &contents) || !IsUniversal(contents, kSequence) || !Children(contents, &bags)) return false;
  for (const DerElement &b : bags) {
    std::vector<DerElement> parts;
    std::string oid;
    DerElement value;
    // A bag is its type, its value inside [0] and, optionally, a set of attributes.
    if (!IsUniversal(b, kSequence) || !Children(b, &parts) || parts.size() < 2 || parts.size() > 3 ||
        !Oid(parts[0], &oid) || !Explicit0(parts[1], &value)) {
      return false;
    }
    P12Bag bag;
    bag.type = OidName(oid);
    // Only a shrouded key's value is opened, for its algorithm. For other types it is enough that
    // one element fills the [0].
    if (oid == "1.2.840.113549.1.12.10.1.2") {
      // EncryptedPrivateKeyInfo: its algorithm, then the encrypted key.
      std::vector<DerElement> epki;
      P12Protection protection;
      if (!IsUniversal(value, kSequence) || !Children(value, &epki) || epki.size() != 2 ||
          !Protection(epki[0], &protection)) {
        return false;
      }
      bag.protection = protection;
    }
    if (parts.size() == 3 && !Attributes(parts[2], &bag)) return false;
    out->push_back(std::move(bag));
  }
  return true;
}

// Three outcomes: data is opened and its bags are read, encrypted_data yields only its protection,
// and another type yields only its name and still counts as success. bags_readable is therefore
// true for data alone.
bool Safe(const DerElement &info, P12Safe *out) {
  std::vector<DerElement> parts;
  std::string oid;
  DerElement content;
  if (!IsUniversal(info, kSequence) || !Children(info, &parts) || parts.size() != 2 || !Oid(parts[0], &oid) ||
      !Explicit0(parts[1], &content)) {
    return false;
  }
  out->type = OidName(oid);
  if (oid == "1.2.840.113549.1.7.1") {
    // A constructed OCTET STRING holds its value in pieces, each with its own header, so its
    // content could not be parsed as the SafeContents.
    if (!IsUniversal(content, kOctets) || content.constructed) return false;
    out->bags_readable = true;
    return Bags(content.content, content.length, &out->bags);
  }
  if (oid == "1.2.840.113549.1.7.6") {
    // EncryptedData: version, EncryptedContentInfo (type, algorithm, [0] octets).
    std::vector<DerElement> data, eci;
    P12Protection protection;
    if (!IsUniversal(content, kSequence) || !Children(content, &data) || data.size() != 2 ||
        !IsUniversal(data[1], kSequence) || !Children(data[1], &eci) || eci.size() < 2 ||
        !Protection(eci[1], &protection)) {
      return false;
    }
    out->protection = protection;
  }
  return true;
}

}  // namespace

// Clears out first, so nothing from an earlier call remains. On false it may hold the safes read
// before the bad part and should be dropped. The PFX needs version 3, the authSafe and at most one
// further part, the MAC data.
bool ReadP12Structure(const unsigned char *der, std::size_t length, P12Structure *out) {
  *out = P12Structure();
  DerElement pfx, auth;
  std::vector<DerElement> parts, safes;
  uint64_t version = 0;
  if (!Whole(der, length, &pfx) || !IsUniversal(pfx, kSequence) || !Children(pfx, &parts) || parts.size() < 2 ||
      parts.size() > 3 || !Integer(parts[0], &version) || version != 3) {
    return false;
  }
  // authSafe: data whose octets are the AuthenticatedSafe.
  std::vector<DerElement> ci;
  std::string oid;
  if (!IsUniversal(parts[1], kSequence) || !Children(parts[1], &ci) || ci.size() != 2 || !Oid(ci[0], &oid) ||
      oid != "1.2.840.113549.1.7.1" || !Explicit0(ci[1], &auth) || !IsUniversal(auth, kOctets) ||
      auth.constructed) {
    return false;
  }
  DerElement list;
  // The octets of authSafe are a DER encoding in their own right, so they are parsed afresh and
  // have to be filled exactly by one SEQUENCE.
  if (!Whole(auth.content, auth.length, &list) || !IsUniversal(list, kSequence) || !Children(list, &safes)) {
    return false;
  }
  for (const DerElement &s : safes) {
    P12Safe safe;
    if (!Safe(s, &safe)) return false;
    out->safes.push_back(std::move(safe));
  }
  if (parts.size() == 3) {
    // MacData: DigestInfo (algorithm, digest), salt, iterations DEFAULT 1.
    std::vector<DerElement> mac, digest_info, params;
    // Starts with iterations at 1, which stands when the MAC data has only two parts.
    P12Mac m;
    if (!IsUniversal(parts[2], kSequence) || !Children(parts[2], &mac) || mac.size() < 2 || mac.size() > 3 ||
        !IsUniversal(mac[0], kSequence) || !Children(mac[0], &digest_info) || digest_info.size() != 2 ||
        !Algorithm(digest_info[0], &oid, &params) || !IsUniversal(digest_info[1], kOctets) ||
        !IsUniversal(mac[1], kOctets) || (mac.size() == 3 && !Integer(mac[2], &m.iterations))) {
      return false;
    }
    // oid was reused by the Algorithm call above and now names the digest, no longer the content
    // type. Of the digest and the salt only the lengths are kept.
    m.digest = OidName(oid);
    m.digest_length = digest_info[1].length;
    m.salt_length = mac[1].length;
    out->mac = m;
  }
  return true;
}

// Leaves out what is empty or zero, so a PKCS#12 scheme gives just
// "pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2048".
std::string ProtectionText(const P12Protection &p) {
  std::string t = p.scheme;
  if (!p.kdf.empty()) t += ", " + p.kdf;
  if (!p.cipher.empty()) t += ", " + p.cipher;
  if (p.iterations != 0) t += ", Iteration " + std::to_string(p.iterations);
  if (!p.prf.empty()) t += ", PRF " + p.prf;
  return t;
}

std::string OidName(const std::string &dotted) {
  static const struct {
    const char *oid;
    const char *name;
  } kNames[] = {
      {"1.2.840.113549.1.7.1", "data"},
      {"1.2.840.113549.1.7.6", "encrypted_data"},
      {"1.2.840.113549.1.7.3", "enveloped_data"},
      {"1.2.840.113549.1.12.10.1.1", "key"},
      {"1.2.840.113549.1.12.10.1.2", "shrouded_key"},
      {"1.2.840.113549.1.12.10.1.3", "certificate"},
      {"1.2.840.113549.1.12.10.1.4", "crl"},
      {"1.2.840.113549.1.12.10.1.5", "secret"},
      {"1.2.840.113549.1.12.10.1.6", "safe_contents"},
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
      {"1.2.840.113549.1.1.1", "rsaEncryption"},
      {"1.2.840.10040.4.1", "dsaEncryption"},
      {"1.2.840.10045.2.1", "id-ecPublicKey"},
  };
  // Exact comparison, with the dotted text as the fallback. PrintText compares "data" and
  // "encrypted_data" literally, so changing those names here changes its output.
  for (const auto &n : kNames) {
    if (dotted == n.oid) return n.name;
  }
  return dotted;
}

}  // namespace krynt::tool
