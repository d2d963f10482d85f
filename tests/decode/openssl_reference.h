// Reading a certificate the way OpenSSL reads it, for the cross-check of the
// certificate decoder: libcrypto decodes the same bytes, and each field the
// decoder reports is compared with what OpenSSL's getters and
// X509_get_ext_d2i give. Header-only: the test binary is built from the
// *_test.cc files.
#pragma once

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

#include "core/decode/cx509.h"
#include "core/names/decoder.h"
#include "krynt_errors.h"
#include "names/openssl_names.h"
#include "support/test_support.h"

namespace krynt::test::reference {

// One certificate to cross-check: `der` holds the raw bytes and `name` identifies it in reports.
// The name is "label#index" for a PEM block and the bare file name for a DER file.
struct CorpusEntry {
  std::string name;
  Bytes der;
};

// Reads PEM blocks until PEM_read_bio fails, so the end of the file and a damaged block both end
// the list, and the entries read so far are returned. A file that cannot be opened gives an empty
// list, not an error. The index counts blocks of every type: a key followed by a certificate gives
// one entry, "label#1".
inline std::vector<CorpusEntry> LoadPemFile(const std::string &path, const std::string &label) {
  std::vector<CorpusEntry> out;
  BIO *bio = BIO_new_file(path.c_str(), "rb");
  if (bio == nullptr) return out;
  for (int i = 0;; ++i) {
    char *name = nullptr, *header = nullptr;
    unsigned char *data = nullptr;
    long len = 0;
    if (PEM_read_bio(bio, &name, &header, &data, &len) != 1) break;
    // The block name has to match exactly, so "TRUSTED CERTIFICATE" and other variants are
    // skipped.
    if (std::strcmp(name, "CERTIFICATE") == 0) out.push_back({label + "#" + std::to_string(i), Bytes(data, data + len)});
    // PEM_read_bio allocates all three buffers for each block it returns, including the skipped
    // ones, so they are freed whether or not an entry was made. The entry holds its own copy of
    // the bytes.
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  // The loop ends on a failed read, which leaves an error on OpenSSL's queue. Clearing it keeps a
  // later caller from taking it for its own.
  ERR_clear_error();
  BIO_free(bio);
  return out;
}

// Every .der / .crt file directly in `dir`, sorted by name.
inline std::vector<CorpusEntry> LoadDerDir(const std::string &dir) {
  std::vector<CorpusEntry> out;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return out;
  std::vector<std::string> names;
  while (dirent *e = readdir(d)) {
    const std::string n = e->d_name;
    // The size test drops a file named just ".der" or ".crt". The suffix match is case-sensitive.
    if (n.size() > 4 && (n.ends_with(".der") || n.ends_with(".crt"))) names.push_back(n);
  }
  closedir(d);
  // readdir gives no defined order; sorting makes runs and reports repeatable across machines.
  std::sort(names.begin(), names.end());
  for (const std::string &n : names) out.push_back({n, ReadFile(dir + "/" + n)});
  return out;
}

// ---- text forms ---------------------------------------------------------------

// The signature algorithm type libcrypto's reading of a signatureAlgorithm
// gives: the RSA PKCS#1 v1.5 identifiers by their digest; ECDSA, EdDSA and
// DSA identifiers without parameters; RSASSA-PSS one of the three standard
// sets (hash = MGF1 hash of SHA-256/384/512, salt of the hash's length,
// trailer absent), else the generic PSS type.
inline uint32_t ReferenceSignatureType(const X509_ALGOR *alg) {
  const ASN1_OBJECT *oid = nullptr;
  int ptype = V_ASN1_UNDEF;
  const void *pval = nullptr;
  X509_ALGOR_get0(&oid, &ptype, &pval, alg);
  // OpenSSL reports absent parameters as V_ASN1_UNDEF. An explicit NULL is V_ASN1_NULL, so an
  // ECDSA identifier that carries one comes out as KRYN_SIG_ALG_UNKNOWN.
  const auto bare = [&](uint32_t type) { return ptype == V_ASN1_UNDEF ? type : KRYN_SIG_ALG_UNKNOWN; };
  switch (OBJ_obj2nid(oid)) {
    // The RSA PKCS#1 v1.5 cases ignore the parameters: NULL, absent or anything else gives the
    // same type.
    case NID_md2WithRSAEncryption: return KRYN_SIG_ALG_MD2_RSA;
    case NID_md5WithRSAEncryption: return KRYN_SIG_ALG_MD5_RSA;
    case NID_sha1WithRSAEncryption: return KRYN_SIG_ALG_SHA1_RSA;
    case NID_sha256WithRSAEncryption: return KRYN_SIG_ALG_SHA256_RSA;
    case NID_sha384WithRSAEncryption: return KRYN_SIG_ALG_SHA384_RSA;
    case NID_sha512WithRSAEncryption: return KRYN_SIG_ALG_SHA512_RSA;
    case NID_ecdsa_with_SHA256: return bare(KRYN_SIG_ALG_ECDSA_SHA256);
    case NID_ecdsa_with_SHA384: return bare(KRYN_SIG_ALG_ECDSA_SHA384);
    case NID_ecdsa_with_SHA512: return bare(KRYN_SIG_ALG_ECDSA_SHA512);
    case NID_ED25519: return bare(KRYN_SIG_ALG_ED25519);
    case NID_ED448: return bare(KRYN_SIG_ALG_ED448);
    case NID_dsaWithSHA1: return bare(KRYN_SIG_ALG_DSA_SHA1);
    case NID_dsa_with_SHA256: return bare(KRYN_SIG_ALG_DSA_SHA256);
    case NID_rsassaPss: {
      // PSS without a SEQUENCE as parameters is unknown, while a SEQUENCE that does not decode as
      // PSS parameters is still the generic PSS type.
      if (ptype != V_ASN1_SEQUENCE) return KRYN_SIG_ALG_UNKNOWN;
      const ASN1_STRING *seq = static_cast<const ASN1_STRING *>(pval);
      // d2i functions move the pointer they are given, so a local copy is passed and `seq->data`
      // stays untouched.
      const unsigned char *p = seq->data;
      RSA_PSS_PARAMS *pss = d2i_RSA_PSS_PARAMS(nullptr, &p, seq->length);
      if (pss == nullptr) return KRYN_SIG_ALG_RSA_PSS;
      uint32_t type = KRYN_SIG_ALG_RSA_PSS;
      // An absent field stands for its default: SHA-1 for the hash, MGF1 with SHA-1 for the mask
      // and 20 for the salt. An empty parameter SEQUENCE therefore has equal hashes but matches
      // none of the three standard sets and stays generic.
      const int hash = pss->hashAlgorithm != nullptr ? OBJ_obj2nid(pss->hashAlgorithm->algorithm) : NID_sha1;
      int mgf_hash = NID_sha1;
      if (pss->maskGenAlgorithm != nullptr) {
        X509_ALGOR *mh = static_cast<X509_ALGOR *>(
            ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(X509_ALGOR), pss->maskGenAlgorithm->parameter));
        // A mask parameter that does not unpack becomes NID_undef, which cannot match any of the
        // three named hashes below. X509_ALGOR_free accepts the null in that case.
        mgf_hash = mh != nullptr ? OBJ_obj2nid(mh->algorithm) : NID_undef;
        X509_ALGOR_free(mh);
      }
      const long salt = pss->saltLength != nullptr ? ASN1_INTEGER_get(pss->saltLength) : 20;
      // A trailer field that is written out makes the type generic whatever its value. SHA-256 for
      // both hashes with salt 32 gives KRYN_SIG_ALG_PSS_SHA256; the same hashes with salt 20 stay
      // KRYN_SIG_ALG_RSA_PSS.
      if (pss->trailerField == nullptr && hash == mgf_hash) {
        if (hash == NID_sha256 && salt == 32) type = KRYN_SIG_ALG_PSS_SHA256;
        if (hash == NID_sha384 && salt == 48) type = KRYN_SIG_ALG_PSS_SHA384;
        if (hash == NID_sha512 && salt == 64) type = KRYN_SIG_ALG_PSS_SHA512;
      }
      RSA_PSS_PARAMS_free(pss);
      return type;
    }
    default: return KRYN_SIG_ALG_UNKNOWN;
  }
}

// A null string gets a visible form of its own, so a missing text is told apart from an empty one
// in a comparison.
inline std::string Text(const unicode *s) { return s == nullptr ? std::string("<null>") : Utf8(s); }

// Utf8 receives a pointer and no length, so the text is copied and closed with a 0 before the
// call.
inline std::string U16(const std::vector<unicode> &units) {
  std::vector<unicode> z(units);
  z.push_back(0);
  return Utf8(z.data());
}

// "{1 2 840 113549}" from OpenSSL's dotted form.
inline std::string Braces(const ASN1_OBJECT *obj) {
  char buf[512];
  // The last argument asks for the dotted numbers even when OpenSSL knows a name for the OID. The
  // return value is the length the full text needs, so a value of 512 or more means the buffer
  // holds a cut-off text, which is refused below.
  const int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) return "<bad oid>";
  std::string s = "{";
  for (int i = 0; i < n; ++i) s += buf[i] == '.' ? ' ' : buf[i];
  return s + "}";
}

inline Bytes ObjectDer(const ASN1_OBJECT *obj) {
  unsigned char *p = nullptr;
  const int n = i2d_ASN1_OBJECT(obj, &p);
  Bytes out;
  if (n > 0) out.assign(p, p + n);
  OPENSSL_free(p);
  return out;
}

// Contents octets of a DER element (definite length).
inline Bytes ContentsOf(const Bytes &der) {
  if (der.size() < 2) return {};
  // Starts with one tag octet and one length octet, so the element must have a single-octet tag.
  std::size_t header = 2;
  std::size_t len = der[1];
  // Long form: the low seven bits say how many length octets follow. For 30 82 01 0A, n is 2, len
  // becomes 0x010A = 266 and header becomes 4.
  if (der[1] & 0x80) {
    const std::size_t n = der[1] & 0x7F;
    len = 0;
    for (std::size_t i = 0; i < n; ++i) len = (len << 8) | der[2 + i];
    header += n;
  }
  // A stated length that runs past the buffer gives an empty result, which a caller cannot tell
  // from an element with empty contents. Octets after the element are ignored.
  if (header + len > der.size()) return {};
  return Bytes(der.begin() + static_cast<long>(header), der.begin() + static_cast<long>(header + len));
}

// Encodes any OpenSSL object with its i2d function `f`; the cast lets encoders that take a
// non-const pointer share this template. As in ObjectDer, the buffer is OpenSSL's and is freed
// after copying, and a failure gives an empty result.
template <typename T, typename F>
Bytes I2d(const T *v, F f) {
  unsigned char *p = nullptr;
  const int n = f(const_cast<T *>(v), &p);
  Bytes out;
  if (n > 0) out.assign(p, p + n);
  OPENSSL_free(p);
  return out;
}

// A UTF-8 decoder of our own (the decoder under test uses the library's):
// false on anything but well-formed one- to three-byte sequences.
inline bool DecodeUtf8(const unsigned char *p, std::size_t n, std::vector<unicode> *out) {
  // For E2 82 AC the lead octet gives cp = 2, the next makes it 0x82 and the last 0x20AC. On a
  // false return `out` may already hold the units before the bad sequence, so the caller must drop
  // them.
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    uint32_t cp;
    std::size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if (c >= 0xC2 && c < 0xE0) {
      cp = c & 0x1F;
      len = 2;
    } else if (c >= 0xE0 && c < 0xF0) {
      cp = c & 0x0F;
      len = 3;
    } else {
      return false;
    }
    // Checked before the continuation octets are read, so a sequence cut off by the end of the
    // value is refused without reading past it.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong three-octet forms, such as E0 80 80, are refused here. Overlong two-octet forms are
    // already out because the lead octet must be at least C2.
    if (len == 3 && cp < 0x800) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // an encoded surrogate
    out->push_back(static_cast<unicode>(cp));
    i += len;
  }
  return true;
}

// The typed-name text the name decoder must give for OpenSSL's entries, or
// the error its rules give (0 when none).
struct ExpectedName {
  // Filled in only after the last entry has passed; after an error it stays empty even if earlier
  // entries were converted.
  std::string text;
  int32_t rc = 0;
  std::string reason;
};

// Size of a DER element with a one-octet tag, from the size of its contents: 127 gives 129 (short
// length), 200 gives 203 and 300 gives 304.
inline std::size_t ElementSize(std::size_t contents) {
  return contents < 0x80 ? 2 + contents : contents < 0x100 ? 3 + contents : 4 + contents;
}

// Replays the decoder's limits over the entries in order, and the first entry that breaks one
// decides the result. Within an entry the type is checked first, then the value and its size, then
// the text capacity, so a value with two faults reports the earlier one.
inline ExpectedName ExpectName(const std::vector<const X509_NAME_ENTRY *> &entries) {
  ExpectedName e;
  // Units still free in the name's text. It shrinks with each entry, so whether an entry fits
  // depends on all entries before it.
  std::size_t space = CX509::kNameUnits;
  std::vector<unicode> text;
  for (const X509_NAME_ENTRY *entry : entries) {
    const Bytes oid = ObjectDer(X509_NAME_ENTRY_get_object(entry));
    krynt::names::DecodedToken token;
    // The length test stands first, so decodeOID is not called for an element over
    // kTypeElementBytes. On success the token holds the type's text and length, both used below.
    if (oid.size() > krynt::names::kTypeElementBytes || decodeOID(oid.data(), oid.size(), &token) != 0) {
      e.rc = KRYN_E_DECODE;
      e.reason = "attribute type";
      return e;
    }
    const ASN1_STRING *value = X509_NAME_ENTRY_get_data(entry);
    const unsigned char *data = ASN1_STRING_get0_data(value);
    const std::size_t n = static_cast<std::size_t>(ASN1_STRING_length(value));
    const int type = ASN1_STRING_type(value);
    std::vector<unicode> units;
    const std::size_t element = ElementSize(n);
    switch (type) {
      case V_ASN1_OCTET_STRING: case V_ASN1_BIT_STRING: case V_ASN1_NUMERICSTRING: case V_ASN1_PRINTABLESTRING:
      case V_ASN1_T61STRING: case V_ASN1_VIDEOTEXSTRING: case V_ASN1_IA5STRING: case V_ASN1_GRAPHICSTRING:
      case V_ASN1_VISIBLESTRING: case V_ASN1_GENERALSTRING:
        // The limit is one octet tighter for these types: an element of exactly kValueElementBytes
        // is refused here, while a BMPString or UTF8String of that size passes the test after the
        // switch.
        if (element + 1 > krynt::names::kValueElementBytes) {
          e.rc = KRYN_E_DECODE;
          e.reason = "value too long";
          return e;
        }
        // Each octet becomes one unit with the same number; no character set of the string type is
        // applied.
        for (std::size_t i = 0; i < n; ++i) units.push_back(data[i]);
        break;
      case V_ASN1_BMPSTRING:
        // A BMPString holds big-endian pairs, so 00 41 becomes the unit 0x41 and an odd length
        // cannot be split into units.
        if (n % 2 != 0) {
          e.rc = KRYN_E_DECODE;
          e.reason = "odd-length BMPString";
          return e;
        }
        for (std::size_t i = 0; i < n; i += 2) units.push_back(static_cast<unicode>((data[i] << 8) | data[i + 1]));
        break;
      case V_ASN1_UTF8STRING:
        // The unit limit holds for a value written as text, not for the
        // hexadecimal form of one that holds a 0.
        if (!DecodeUtf8(data, n, &units) ||
            (units.size() > krynt::names::kUtf8ValueUnits && std::find(units.begin(), units.end(), 0) == units.end())) {
          e.rc = KRYN_E_DECODE;
          e.reason = "UTF-8 value";
          return e;
        }
        break;
      // Any other type fails the whole name, for example UniversalString, reported as "value type
      // 28".
      default:
        e.rc = KRYN_E_DECODE;
        e.reason = "value type " + std::to_string(type);
        return e;
    }
    // This decides for BMPString and UTF8String; the single-octet types have already passed the
    // stricter test in their own case.
    if (element > krynt::names::kValueElementBytes) {
      e.rc = KRYN_E_DECODE;
      e.reason = "value size";
      return e;
    }
    std::vector<unicode> written;
    // The value is turned into its written form before the capacity test, so that test counts the
    // units that go into the text and not the units of the raw value.
    AppendValueText(value, units, &written);
    units.swap(written);
    // The capacity rules of the decoder, counted the same way.
    if (2 * token.len + 2 > space || space - token.len < units.size() || space - token.len - units.size() <= 3) {
      e.rc = KRYN_E_BUFFER_TOO_SMALL;
      e.reason = "text capacity";
      return e;
    }
    // Two units are charged for each entry, though one separator at most is written for it. At
    // least 4 were left after the type and value, so space stays at 2 or more.
    space -= token.len + units.size() + 2;
    if (!text.empty()) text.push_back('.');
    text.insert(text.end(), token.text, token.text + token.len);
    text.insert(text.end(), units.begin(), units.end());
  }
  e.text = U16(text);
  return e;
}

// Flattens the name into its entries in encoded order; which entries share a relative name is not
// kept. The pointers are borrowed from `name`.
inline ExpectedName ExpectName(const X509_NAME *name) {
  std::vector<const X509_NAME_ENTRY *> entries;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) entries.push_back(X509_NAME_get_entry(name, i));
  return ExpectName(entries);
}

// ---- the comparison --------------------------------------------------------------

struct Outcome {
  // When this is false no expectation was worked out, and `our_rc` is the only other field that
  // was set.
  bool openssl_parsed = false;
  int32_t our_rc = 0;
  // The code the decoder's rules call for, 0 for acceptance. Compare does not record a difference
  // from `our_rc` as a mismatch; the caller has to compare the two codes.
  int32_t expected_rc = 0;
  std::string expected_reason;
  std::vector<std::string> mismatches;     // fields that differ
  std::vector<std::string> disagreements;  // an extension one side read and the other refused
  // Counts extensions whose values were compared, so a test can tell a clean result from one where
  // nothing was looked at.
  uint32_t extensions_compared = 0;
  bool rsa = false;
};

// Collects differences instead of stopping at the first, so one run lists every field that
// differs. It holds references, so the decoder and the outcome must outlive it.
struct Comparer {
  CX509 &x;
  Outcome &out;

  // The two sides may have different types as long as == accepts them. Only the label is recorded;
  // EqText also records both texts.
  template <typename A, typename B>
  void Eq(const std::string &what, const A &ours, const B &theirs) {
    if (!(ours == theirs)) out.mismatches.push_back(what);
  }
  void EqText(const std::string &what, const unicode *ours, const std::string &theirs) {
    if (Text(ours) != theirs) out.mismatches.push_back(what + ": ours '" + Text(ours) + "' theirs '" + theirs + "'");
  }

  // One GeneralName we decoded against OpenSSL's.
  void Name(const std::string &what, const GENERAL_NAME *gn, unsigned char type, const unsigned char *raw,
            uint32_t raw_len, const unicode *text) {
    Eq(what + " type", static_cast<int>(type), gn->type);
    // The raw octets are the contents without the context tag and length: the DNS name 82 03 61 2E
    // 62 must give 61 2E 62. A directoryName is tagged explicitly, so its contents are the
    // complete Name SEQUENCE.
    const Bytes contents = ContentsOf(I2d(gn, i2d_GENERAL_NAME));
    Eq(what + " raw", Bytes(raw, raw + raw_len), contents);
    switch (gn->type) {
      case GEN_EMAIL:
      case GEN_DNS:
      case GEN_URI: {
        // The rule of the name values: a name holding a 0 as "#" and the
        // hexadecimal octets of the GeneralName element.
        const std::vector<unicode> widened(raw, raw + raw_len);
        std::vector<unicode> expected;
        // A DNS name of the octets 61 00 62 is expected as "#8203610062": the tag and length are
        // part of the hexadecimal form.
        if (std::find(widened.begin(), widened.end(), 0) != widened.end()) {
          static const char kDigits[] = "0123456789ABCDEF";
          expected.push_back('#');
          for (unsigned char b : I2d(gn, i2d_GENERAL_NAME)) {
            expected.push_back(static_cast<unicode>(kDigits[b >> 4]));
            expected.push_back(static_cast<unicode>(kDigits[b & 15]));
          }
        } else {
          // A leading "#" marks the hexadecimal form, so a name that really begins with "#" gets a
          // backslash, and one that begins with a backslash gets a second one to stay distinct.
          // Later characters are left alone.
          if (!widened.empty() && (widened[0] == '#' || widened[0] == '\\')) expected.push_back('\\');
          expected.insert(expected.end(), widened.begin(), widened.end());
        }
        EqText(what + " text", text, U16(expected));
        break;
      }
      case GEN_DIRNAME: {
        const ExpectedName e = ExpectName(gn->d.directoryName);
        EqText(what + " text", text, e.text);
        break;
      }
      case GEN_IPADD: {
        // For other lengths, such as an address with a mask in name constraints, only the type and
        // raw octets are compared.
        if (raw_len == 4 || raw_len == 16) {
          BIO *bio = BIO_new(BIO_s_mem());
          GENERAL_NAME_print(bio, const_cast<GENERAL_NAME *>(gn));
          char *p = nullptr;
          const long n = BIO_get_mem_data(bio, &p);
          // The memory belongs to the BIO and has no terminator, so it is copied by length before
          // BIO_free.
          std::string s(p, static_cast<std::size_t>(n));
          BIO_free(bio);
          // OpenSSL prints a label before the address. Cutting at the first colon removes the
          // label and keeps the colons of an IPv6 address, whose hexadecimal digits are then
          // lowered because OpenSSL prints them in capitals.
          s = s.substr(s.find(':') + 1);
          for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          EqText(what + " text", text, s);
        }
        break;
      }
      case GEN_RID:
        EqText(what + " text", text, Braces(gn->d.registeredID));
        break;
      default:
        // The remaining kinds, such as otherName, must come back with a null text.
        Eq(what + " no text", text, static_cast<const unicode *>(nullptr));
        break;
    }
  }

  // A whole list: `at(i, ...)` reads our name i.
  template <typename At>
  void Names(const std::string &what, const GENERAL_NAMES *names, uint32_t our_count, At at) {
    // A count difference is recorded once, and the names both sides have are still compared. Index
    // i means the same name on both sides here, unlike the lists in Compare that are read from the
    // end.
    Eq(what + " count", static_cast<int>(our_count), sk_GENERAL_NAME_num(names));
    for (int i = 0; i < sk_GENERAL_NAME_num(names) && i < static_cast<int>(our_count); ++i) {
      unsigned char type = 0;
      const unsigned char *raw = nullptr;
      uint32_t raw_len = 0;
      const unicode *text = nullptr;
      if (at(static_cast<uint32_t>(i), &type, &raw, &raw_len, &text) != 0) {
        out.mismatches.push_back(what + " name " + std::to_string(i) + " not readable");
        continue;
      }
      Name(what + "[" + std::to_string(i) + "]", sk_GENERAL_NAME_value(names, i), type, raw, raw_len, text);
    }
  }
};

// The type the walk gives each extension, in the certificate's order.
inline std::vector<uint32_t> ExtensionTypes(CX509 &x) {
  // The walk runs from the last extension to the first, so the collected types are reversed to
  // line up with OpenSSL's indexes. An extension that fails to decode keeps its place as
  // KRYN_EXT_DECODE_ERROR and does not end the walk.
  std::vector<uint32_t> types;
  for (uint32_t t = x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr); t != KRYN_EXT_NONE;
       t = x.GetNextExtension(nullptr, nullptr, nullptr, nullptr))
    types.push_back(t);
  std::reverse(types.begin(), types.end());
  return types;
}

// 0 when the OID element can be printed by the decoder (at most 15 contents octets).
inline bool PrintableOid(const ASN1_OBJECT *obj) { return OBJ_length(obj) >= 1 && OBJ_length(obj) <= 15; }

// Decodes the bytes with both libraries, works out from OpenSSL's reading whether the decoder
// should accept them, and compares field by field only when it should and did.
inline Outcome Compare(const Bytes &der) {
  Outcome out;
  CX509 x;
  {
    // The decoder gets a private copy that is freed as soon as Decode returns. Everything read
    // from `x` later must come from its own storage, and a pointer kept into the input would show
    // up under a memory checker.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[der.size()]);
    std::memcpy(copy.get(), der.data(), der.size());
    out.our_rc = x.Decode(copy.get(), der.size());
  }
  const unsigned char *p = der.data();
  std::unique_ptr<X509, void (*)(X509 *)> ossl(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  // Input that OpenSSL refuses is an ordinary outcome here, so its errors are dropped.
  ERR_clear_error();
  if (ossl == nullptr) return out;
  out.openssl_parsed = true;
  X509 *c = ossl.get();

  // What the decoder's own rules say about this certificate.
  const ExpectedName issuer = ExpectName(X509_get_issuer_name(c));
  const ExpectedName subject = ExpectName(X509_get_subject_name(c));
  const X509_ALGOR *sig_alg = nullptr;
  const ASN1_BIT_STRING *sig = nullptr;
  // The get0 calls lend pointers into the certificate. They stay valid because `ossl` lives to the
  // end of the function, and they must not be freed.
  X509_get0_signature(&sig, &sig_alg, c);
  const ASN1_OBJECT *sig_oid = nullptr;
  X509_ALGOR_get0(&sig_oid, nullptr, nullptr, sig_alg);
  ASN1_OBJECT *key_oid = nullptr;
  X509_PUBKEY_get0_param(&key_oid, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(c));
  // The first broken rule sets the expected code, so the order matters: with an issuer that is too
  // long for its text and an oversized extension OID, KRYN_E_BUFFER_TOO_SMALL is expected, not
  // KRYN_E_DECODE.
  if (issuer.rc != 0) {
    out.expected_rc = issuer.rc;
    out.expected_reason = "issuer: " + issuer.reason;
  } else if (subject.rc != 0) {
    out.expected_rc = subject.rc;
    out.expected_reason = "subject: " + subject.reason;
  } else if (!PrintableOid(key_oid)) {
    out.expected_rc = KRYN_E_DECODE;
    out.expected_reason = "key algorithm OID over 15 octets";
  } else {
    for (int i = 0; i < X509_get_ext_count(c); ++i) {
      if (!PrintableOid(X509_EXTENSION_get_object(X509_get_ext(c, i)))) {
        out.expected_rc = KRYN_E_DECODE;
        out.expected_reason = "extension OID over 15 octets";
        break;
      }
    }
    if (out.expected_rc == 0 && !PrintableOid(sig_oid)) {
      out.expected_rc = KRYN_E_DECODE;
      out.expected_reason = "signature OID over 15 octets";
    }
  }
  // If either side expects or reports an error there are no fields to compare. The lists stay
  // empty, and the two codes are the result.
  if (out.our_rc != 0 || out.expected_rc != 0) return out;
  Comparer cmp{x, out};

  // Signed parts, serial, version, names.
  cmp.Eq("signature", Bytes(x.GetSignature(), x.GetSignature() + x.GetSignatureLen()),
      Bytes(sig->data, sig->data + sig->length));
  cmp.EqText("signature OID", x.GetSignatureKeyAlgorithmOID(), Braces(sig_oid));
  const uint32_t type = ReferenceSignatureType(sig_alg);
  cmp.Eq("signature type", x.GetSignatureAlgorithmType(), type);
  {
    // The TBSCertificate as signed: the first element inside the certificate.
    const Bytes inner = ContentsOf(der);
    const Bytes tbs = Bytes(x.GetUnsignedCertificate(), x.GetUnsignedCertificate() + x.GetUnsignedCertificateLen());
    // The certificate's contents go on after the TBSCertificate, so they are cut to our length
    // before comparing. The minimum keeps the range valid when our length is larger, and the sizes
    // then differ.
    cmp.Eq("TBS bytes", Bytes(inner.begin(), inner.begin() + static_cast<long>(std::min(inner.size(), tbs.size()))), tbs);
  }
  {
    BIGNUM *theirs = ASN1_INTEGER_to_BN(X509_get0_serialNumber(c), nullptr);
    BIGNUM *ours = BN_bin2bn(x.GetSerialNumber(), static_cast<int>(x.GetSerialNumberLen()), nullptr);
    // The decoder returns the INTEGER's octets as they stand, while OpenSSL gives a signed number.
    // FF is read as 255, less 256 gives -1; 00 FF has a clear top bit and stays 255.
    if (x.GetSerialNumberLen() != 0 && (x.GetSerialNumber()[0] & 0x80)) {
      // Two's complement: subtract 2^(8n).
      BIGNUM *mod = BN_new();
      BN_set_bit(mod, static_cast<int>(8 * x.GetSerialNumberLen()));
      BN_sub(ours, ours, mod);
      BN_free(mod);
    }
    cmp.Eq("serial", BN_cmp(ours, theirs), 0);
    BN_free(ours);
    BN_free(theirs);
  }
  // OpenSSL returns the encoded version, which counts from 0, so 2 means version 3. Anything
  // outside 1 to 3 is expected as 0.
  const long version = X509_get_version(c) + 1;
  cmp.Eq("version", x.GetVersionNumber(), static_cast<uint32_t>(version >= 1 && version <= 3 ? version : 0));
  cmp.EqText("issuer", x.GetIssuerName(), issuer.text);
  cmp.EqText("subject", x.GetSubjectName(), subject.text);

  // Validity: calendar fields and both second counts.
  auto check_time = [&](const char *what, const ASN1_TIME *t, const struct tm *date, int32_t seconds,
                        int64_t seconds64) {
    struct tm theirs {};
    if (ASN1_TIME_to_tm(t, &theirs) != 1) return;
    // Taken before timegm below, which may normalize the structure it is given.
    const bool same = date->tm_year == theirs.tm_year && date->tm_mon == theirs.tm_mon &&
                      date->tm_mday == theirs.tm_mday && date->tm_hour == theirs.tm_hour &&
                      date->tm_min == theirs.tm_min && date->tm_sec == theirs.tm_sec;
    // Times with fractions or zone offsets are not interpreted by the decoder.
    const int expected_len = t->type == V_ASN1_UTCTIME ? 13 : 15;
    if (t->length != expected_len || t->data[t->length - 1] != 'Z') return;
    cmp.Eq(std::string(what) + " calendar", same, true);
    const int64_t exact = static_cast<int64_t>(timegm(&theirs));
    cmp.Eq(std::string(what) + " seconds64", seconds64, exact);
    // The 32-bit count is held at its limits instead of wrapping: 99991231235959Z is 253402300799
    // seconds, so the 32-bit value must be 2147483647.
    cmp.Eq(std::string(what) + " seconds32", static_cast<int64_t>(seconds),
           std::clamp<int64_t>(exact, INT32_MIN, INT32_MAX));
  };
  check_time("notBefore", X509_get0_notBefore(c), x.GetStartDate(), *x.GetStartTime(), x.GetStartTime64());
  check_time("notAfter", X509_get0_notAfter(c), x.GetEndDate(), *x.GetEndTime(), x.GetEndTime64());

  // Key.
  cmp.EqText("key OID", x.GetPublicKeyAlgorithmOID(), Braces(key_oid));
  // Null when OpenSSL cannot build the key. The key type is then still checked by its OID, but the
  // size, modulus and exponent are not.
  EVP_PKEY *pkey = X509_get0_pubkey(c);
  ERR_clear_error();
  if (OBJ_obj2nid(key_oid) == NID_rsaEncryption) {
    out.rsa = true;
    cmp.Eq("is RSA", x.IsRSAKey(), 1u);
    if (pkey != nullptr && EVP_PKEY_get_base_id(pkey) == EVP_PKEY_RSA) {
      cmp.Eq("key size", x.GetKeySize(), static_cast<uint32_t>(EVP_PKEY_get_bits(pkey)));
      BIGNUM *n = nullptr, *e = nullptr;
      // With a null pointer passed in, OpenSSL allocates the number, and it is freed below. If the
      // call fails the pointer stays null, the comparison is skipped and BN_free does nothing.
      EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n);
      EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e);
      // A DER INTEGER with its top bit set starts with an extra 00, which BN_bn2bin does not
      // write. Dropping leading zeros makes 00 C3 ... and C3 ... compare as equal.
      auto strip = [](const unsigned char *b, uint32_t len) {
        Bytes v(b, b + len);
        while (!v.empty() && v[0] == 0) v.erase(v.begin());
        return v;
      };
      auto bn = [](const BIGNUM *v) {
        Bytes b(static_cast<std::size_t>(BN_num_bytes(v)));
        BN_bn2bin(v, b.data());
        return b;
      };
      if (n != nullptr) cmp.Eq("modulus", strip(x.GetKeyModulus(), x.GetKeyModulusLen()), bn(n));
      if (e != nullptr) cmp.Eq("exponent", strip(x.GetKeyExponent(), x.GetKeyExponentLen()), bn(e));
      BN_free(n);
      BN_free(e);
    }
  } else {
    cmp.Eq("not RSA", x.IsRSAKey(), 0u);
    cmp.Eq("no key size", x.GetKeySize(), 0u);
    cmp.Eq("no modulus", x.GetKeyModulusLen(), 0u);
  }

  // Extension records, in the certificate's order.
  const int count = X509_get_ext_count(c);
  cmp.Eq("extension count", x.GetNumberOfExtensions(), static_cast<uint32_t>(count));
  // Must run before the extension getters below, because the results they report are those left by
  // this walk.
  const std::vector<uint32_t> types = ExtensionTypes(x);
  {
    std::vector<const extensionStruct *> records;
    // The records are linked with the last extension at the head, so they are reversed to match
    // OpenSSL's indexes.
    for (const extensionStruct *r = x.GetExtensionRecords(); r != nullptr; r = r->next) records.push_back(r);
    std::reverse(records.begin(), records.end());
    // Bounded by both counts: a difference was recorded above, and neither list may be read past
    // its end.
    for (int i = 0; i < count && i < static_cast<int>(records.size()); ++i) {
      X509_EXTENSION *ext = X509_get_ext(c, i);
      const ASN1_OCTET_STRING *data = X509_EXTENSION_get_data(ext);
      cmp.EqText("extension OID " + std::to_string(i), records[i]->oidText, Braces(X509_EXTENSION_get_object(ext)));
      cmp.Eq("extension critical " + std::to_string(i), static_cast<int>(records[i]->criticalFlag),
             X509_EXTENSION_get_critical(ext) ? 1 : 0);
      cmp.Eq("extension value " + std::to_string(i),
             Bytes(records[i]->extnValue.data, records[i]->extnValue.data + records[i]->extnValue.length),
             Bytes(data->data, data->data + data->length));
    }
  }
  // The first extension of a type in the certificate is the one the walk
  // visits last, so its value is what the results hold.
  auto first_of = [&](int nid, void **value, uint32_t *our_type) -> bool {
    // Passing an index makes OpenSSL return the first extension of this kind even if there are
    // several. Without one, a duplicate would give null and look like a refusal.
    int crit = 0, idx = -1;
    *value = X509_get_ext_d2i(c, nid, &crit, &idx);
    ERR_clear_error();
    // A null value may mean either absent or undecodable, so the position is looked up separately.
    // True with a null `value` means the extension is present and OpenSSL refused it.
    const int loc = X509_get_ext_by_NID(c, nid, -1);
    if (loc < 0) return false;
    *our_type = loc < static_cast<int>(types.size()) ? types[static_cast<std::size_t>(loc)] : 0;
    return true;
  };
  auto agree = [&](const char *what, void *theirs, uint32_t our_type) {
    // True only when both sides read the extension, so the caller may then use both values. If one
    // side refused it, that goes to `disagreements`; if both did, they agree and nothing is
    // recorded.
    const bool ours_ok = our_type != KRYN_EXT_DECODE_ERROR;
    if (ours_ok != (theirs != nullptr)) {
      out.disagreements.push_back(std::string(what) + (ours_ok ? ": refused by OpenSSL" : ": refused by us"));
      return false;
    }
    if (ours_ok) ++out.extensions_compared;
    return ours_ok;
  };
  // Shared by all the blocks below. first_of hands over ownership of the value, so each block
  // frees it before the next call; the free functions accept the null of a refused extension.
  void *v = nullptr;
  uint32_t t = 0;

  if (first_of(NID_key_usage, &v, &t)) {
    ASN1_BIT_STRING *ku = static_cast<ASN1_BIT_STRING *>(v);
    if (ku != nullptr) {
      ++out.extensions_compared;
      // The first octet of the bit string goes into the high byte, so digitalSignature is 0x8000
      // and decipherOnly is 0x0080. A missing octet counts as 0: contents of a single A0 give
      // 0xA000.
      const unsigned hi = ku->length > 0 ? ku->data[0] : 0;
      const unsigned lo = ku->length > 1 ? ku->data[1] : 0;
      cmp.Eq("key usage", static_cast<unsigned>(x.GetKeyUsage()), (hi << 8) | lo);
    }
    ASN1_BIT_STRING_free(ku);
  }
  if (first_of(NID_basic_constraints, &v, &t)) {
    BASIC_CONSTRAINTS *bc = static_cast<BASIC_CONSTRAINTS *>(v);
    if (agree("basic constraints", bc, t)) {
      const unsigned char *ca = nullptr;
      const uint32_t *path = nullptr;
      uint32_t present = 0;
      x.GetBasicConstraintsInfo(&ca, &path, &present);
      cmp.Eq("bc present", present, 1u);
      cmp.Eq("bc cA", *ca != 0, bc->ca != 0);
      if (bc->pathlen == nullptr) {
        // The decoder marks an absent path length with all bits set, which keeps it apart from a
        // limit of 0.
        cmp.Eq("bc path length", *path, 0xFFFFFFFFu);
      } else {
        // The octets as an unsigned number (OpenSSL reads a negative value
        // where the decoder reads the octets unsigned).
        const Bytes octets = ContentsOf(I2d(bc->pathlen, i2d_ASN1_INTEGER));
        // The contents octet FF is -1 to OpenSSL but must be 255 here. Values of more than four
        // octets do not fit the 32-bit result and are not compared.
        uint32_t expected = 0;
        for (unsigned char b : octets) expected = (expected << 8) | b;
        if (octets.size() <= 4) cmp.Eq("bc path length", *path, expected);
      }
    }
    BASIC_CONSTRAINTS_free(bc);
  } else {
    // Starts at a value that is neither answer, so the check fails if the getter leaves it
    // unwritten.
    uint32_t present = 9;
    x.GetBasicConstraintsInfo(nullptr, nullptr, &present);
    cmp.Eq("bc absent", present, 0u);
  }
  for (int nid : {NID_subject_alt_name, NID_issuer_alt_name}) {
    if (!first_of(nid, &v, &t)) continue;
    GENERAL_NAMES *names = static_cast<GENERAL_NAMES *>(v);
    const bool subject_side = nid == NID_subject_alt_name;
    if (agree(subject_side ? "subject alt name" : "issuer alt name", names, t)) {
      cmp.Names(subject_side ? "SAN" : "IAN", names,
                subject_side ? x.GetNumberOfSubjectAltNames() : x.GetNumberOfIssuerAltNames(),
                [&](uint32_t i, unsigned char *ty, const unsigned char **raw, uint32_t *len, const unicode **text) {
                  return subject_side ? x.GetSubjectAltName(i, ty, raw, len, text)
                                      : x.GetIssuerAltName(i, ty, raw, len, text);
                });
    }
    GENERAL_NAMES_free(names);
  }
  if (first_of(NID_subject_key_identifier, &v, &t)) {
    ASN1_OCTET_STRING *id = static_cast<ASN1_OCTET_STRING *>(v);
    if (agree("subject key identifier", id, t))
      cmp.Eq("SKID", Bytes(x.GetSubjectKeyIdentifier(), x.GetSubjectKeyIdentifier() + x.GetSubjectKeyIdentifierLen()),
             Bytes(id->data, id->data + id->length));
    ASN1_OCTET_STRING_free(id);
  }
  if (first_of(NID_authority_key_identifier, &v, &t)) {
    AUTHORITY_KEYID *aki = static_cast<AUTHORITY_KEYID *>(v);
    if (agree("authority key identifier", aki, t)) {
      const Bytes ours(x.GetAuthorityKeyIdentifier(), x.GetAuthorityKeyIdentifier() + x.GetAuthorityKeyIdentifierLen());
      // Only the key identifier is compared. An extension that names the issuer and serial number
      // alone must give an empty one.
      cmp.Eq("AKID", ours, aki->keyid != nullptr ? Bytes(aki->keyid->data, aki->keyid->data + aki->keyid->length) : Bytes{});
    }
    AUTHORITY_KEYID_free(aki);
  }
  if (first_of(NID_ext_key_usage, &v, &t)) {
    EXTENDED_KEY_USAGE *eku = static_cast<EXTENDED_KEY_USAGE *>(v);
    if (agree("extended key usage", eku, t)) {
      const int n = sk_ASN1_OBJECT_num(eku);
      cmp.Eq("EKU count", x.GetNumberOfExtendedKeyUsages(), static_cast<uint32_t>(n));
      for (int i = 0; i < n; ++i) {
        const ASN1_OBJECT *o = sk_ASN1_OBJECT_value(eku, i);
        // Starts nonzero so that an unwritten result is not taken for the 0 expected of an
        // unlisted purpose.
        uint32_t bit = 99;
        const unicode *oid = nullptr;
        // The decoder numbers the purposes from the last one: with three of them, OpenSSL's index
        // 0 is our index 2.
        if (x.GetExtendedKeyUsage(static_cast<uint32_t>(n - 1 - i), &bit, &oid) != 0) {
          out.mismatches.push_back("EKU unreadable");
          continue;
        }
        uint32_t expected = 0;
        switch (OBJ_obj2nid(o)) {
          case NID_anyExtendedKeyUsage: expected = KRYN_EKU_ANY; break;
          case NID_server_auth: expected = KRYN_EKU_SERVER_AUTH; break;
          case NID_client_auth: expected = KRYN_EKU_CLIENT_AUTH; break;
          case NID_code_sign: expected = KRYN_EKU_CODE_SIGNING; break;
          case NID_email_protect: expected = KRYN_EKU_EMAIL_PROTECTION; break;
          case NID_time_stamp: expected = KRYN_EKU_TIME_STAMPING; break;
          case NID_OCSP_sign: expected = KRYN_EKU_OCSP_SIGNING; break;
          // A purpose without a bit of its own is expected as 0; its OID text is still compared.
          default: break;
        }
        cmp.Eq("EKU bit " + std::to_string(i), bit, expected);
        cmp.EqText("EKU OID " + std::to_string(i), oid, Braces(o));
      }
    }
    sk_ASN1_OBJECT_pop_free(eku, ASN1_OBJECT_free);
  }
  if (first_of(NID_crl_distribution_points, &v, &t)) {
    CRL_DIST_POINTS *dps = static_cast<CRL_DIST_POINTS *>(v);
    if (agree("CRL distribution points", dps, t)) {
      uint32_t n = 0;
      x.CRLDistributionPointsInfo(&n);
      cmp.Eq("CRLDP count", n, static_cast<uint32_t>(sk_DIST_POINT_num(dps)));
      for (int i = 0; i < sk_DIST_POINT_num(dps) && i < static_cast<int>(n); ++i) {
        const DIST_POINT *dp = sk_DIST_POINT_value(dps, i);
        const std::string at = "CRLDP[" + std::to_string(i) + "]";
        uint32_t flags = 0, reasons = 0, full_count = 0, issuer_count = 0;
        const unicode *relative = nullptr;
        // Selects the point as well as describing it: DistributionPointName and CRLIssuer below
        // take just a name index, so they must be called before the next point is read. Points are
        // numbered in certificate order, without reversal.
        if (x.CRLDistributionPoint(static_cast<uint32_t>(i), &flags, &relative, &reasons, &full_count,
                                   &issuer_count) != 0) {
          out.mismatches.push_back(at + " unreadable");
          continue;
        }
        uint32_t expected_flags = 0;
        // Type 0 is a list of full names and type 1 a name relative to the CRL issuer; at most one
        // of the two flags is expected.
        if (dp->distpoint != nullptr) expected_flags |= dp->distpoint->type == 0 ? KRYN_DP_FULL_NAME : KRYN_DP_RELATIVE_NAME;
        if (dp->reasons != nullptr) expected_flags |= KRYN_DP_REASONS;
        if (dp->CRLissuer != nullptr) expected_flags |= KRYN_DP_CRL_ISSUER;
        cmp.Eq(at + " flags", flags, expected_flags);
        if (dp->distpoint != nullptr && dp->distpoint->type == 0) {
          cmp.Names(at + " full name", dp->distpoint->name.fullname, full_count,
                    [&](uint32_t j, unsigned char *ty, const unsigned char **raw, uint32_t *len, const unicode **text) {
                      return x.DistributionPointName(j, ty, raw, len, text);
                    });
        }
        if (dp->distpoint != nullptr && dp->distpoint->type == 1) {
          // A relative name is a single set of entries and not a whole X509_NAME, so the entries
          // are gathered here for the form of ExpectName that takes a vector.
          std::vector<const X509_NAME_ENTRY *> entries;
          for (int k = 0; k < sk_X509_NAME_ENTRY_num(dp->distpoint->name.relativename); ++k)
            entries.push_back(sk_X509_NAME_ENTRY_value(dp->distpoint->name.relativename, k));
          cmp.EqText(at + " relative name", relative, ExpectName(entries).text);
        }
        if (dp->reasons != nullptr) {
          // Same layout as the key usage bits: keyCompromise, bit 1, is 0x4000.
          const unsigned hi = dp->reasons->length > 0 ? dp->reasons->data[0] : 0;
          const unsigned lo = dp->reasons->length > 1 ? dp->reasons->data[1] : 0;
          cmp.Eq(at + " reasons", reasons, (hi << 8) | lo);
        }
        if (dp->CRLissuer != nullptr) {
          cmp.Names(at + " CRL issuer", dp->CRLissuer, issuer_count,
                    [&](uint32_t j, unsigned char *ty, const unsigned char **raw, uint32_t *len, const unicode **text) {
                      return x.CRLIssuer(j, ty, raw, len, text);
                    });
        }
      }
    }
    CRL_DIST_POINTS_free(dps);
  }
  if (first_of(NID_info_access, &v, &t)) {
    AUTHORITY_INFO_ACCESS *aia = static_cast<AUTHORITY_INFO_ACCESS *>(v);
    if (agree("authority info access", aia, t)) {
      const int n = sk_ACCESS_DESCRIPTION_num(aia);
      uint32_t ours = 0;
      x.numberOfAuthorityInfoAccess(&ours);
      cmp.Eq("AIA count", ours, static_cast<uint32_t>(n));
      for (int i = 0; i < n; ++i) {
        const ACCESS_DESCRIPTION *ad = sk_ACCESS_DESCRIPTION_value(aia, i);
        uint32_t method = 99;
        unsigned char ty = 0;
        const unsigned char *raw = nullptr;
        uint32_t len = 0;
        const unicode *text = nullptr;
        // Access descriptions are also numbered from the last one, so the index is turned round.
        if (x.AuthorityInfoAccessInfo(static_cast<uint32_t>(n - 1 - i), &method, &ty, &raw, &len, &text) != 0) {
          out.mismatches.push_back("AIA unreadable");
          continue;
        }
        const int nid = OBJ_obj2nid(ad->method);
        cmp.Eq("AIA method " + std::to_string(i), method,
               nid == NID_ad_OCSP ? KRYN_AIA_OCSP : nid == NID_ad_ca_issuers ? KRYN_AIA_CA_ISSUERS : KRYN_AIA_OTHER);
        cmp.Name("AIA[" + std::to_string(i) + "]", ad->location, ty, raw, len, text);
      }
    }
    AUTHORITY_INFO_ACCESS_free(aia);
  }
  if (first_of(NID_certificate_policies, &v, &t)) {
    CERTIFICATEPOLICIES *policies = static_cast<CERTIFICATEPOLICIES *>(v);
    if (agree("certificate policies", policies, t)) {
      const int n = sk_POLICYINFO_num(policies);
      cmp.Eq("policy count", x.GetNumberOfCertificatePolicies(), static_cast<uint32_t>(n));
      for (int i = 0; i < n; ++i) {
        const POLICYINFO *pi = sk_POLICYINFO_value(policies, i);
        const std::string at = "policy[" + std::to_string(i) + "]";
        const unicode *oid = nullptr;
        uint32_t quals = 0;
        // Policies are numbered from the last one as well. GetPolicyQualifier below takes no
        // policy index, so this call must come before the qualifiers of the same policy are read.
        if (x.GetCertificatePolicy(static_cast<uint32_t>(n - 1 - i), &oid, &quals) != 0) {
          out.mismatches.push_back(at + " unreadable");
          continue;
        }
        cmp.EqText(at + " OID", oid, Braces(pi->policyid));
        // OpenSSL leaves the list null when a policy has no qualifiers, which counts as 0.
        const int nq = pi->qualifiers != nullptr ? sk_POLICYQUALINFO_num(pi->qualifiers) : 0;
        cmp.Eq(at + " qualifiers", quals, static_cast<uint32_t>(nq));
        for (int k = 0; k < nq && k < static_cast<int>(quals); ++k) {
          const POLICYQUALINFO *q = sk_POLICYQUALINFO_value(pi->qualifiers, k);
          uint32_t qt = 0, cps_len = 0, org_tag = 0, org_len = 0, numbers = 0, exp_tag = 0, exp_len = 0;
          const unsigned char *cps = nullptr, *org = nullptr, *exp = nullptr;
          const unicode *cps_text = nullptr, *org_text = nullptr, *exp_text = nullptr;
          const std::string qat = at + "/q" + std::to_string(k);
          // Qualifiers are reversed within their policy too: with two of them, k = 0 reads our
          // index 1.
          if (x.GetPolicyQualifier(static_cast<uint32_t>(nq - 1 - k), &qt, &cps_len, &cps, &cps_text, &org_tag,
                                   &org_len, &org, &org_text, &numbers, &exp_tag, &exp_len, &exp, &exp_text) != 0) {
            out.mismatches.push_back(qat + " unreadable");
            continue;
          }
          auto string_eq = [&](const std::string &what, uint32_t tag, uint32_t len, const unsigned char *raw,
                               const ASN1_STRING *s) {
            // For a string OpenSSL did not find, our length must be 0; the tag and pointer are not
            // looked at.
            if (s == nullptr) {
              cmp.Eq(what + " absent", len, 0u);
              return;
            }
            cmp.Eq(what + " tag", tag, static_cast<uint32_t>(ASN1_STRING_type(s)));
            cmp.Eq(what + " raw", Bytes(raw, raw + len),
                   Bytes(ASN1_STRING_get0_data(s), ASN1_STRING_get0_data(s) + ASN1_STRING_length(s)));
          };
          if (OBJ_obj2nid(q->pqualid) == NID_id_qt_cps) {
            cmp.Eq(qat + " type", qt, KRYN_QUALIFIER_CPS);
            // The getter returns no tag for a CPS URI, so the IA5String tag is supplied here and
            // checked against the type OpenSSL read.
            string_eq(qat + " CPS", V_ASN1_IA5STRING, cps_len, cps, q->d.cpsuri);
          } else {
            cmp.Eq(qat + " type", qt, KRYN_QUALIFIER_USER_NOTICE);
            const USERNOTICE *un = q->d.usernotice;
            string_eq(qat + " explicit text", exp_tag, exp_len, exp, un->exptext);
            if (un->noticeref != nullptr) {
              string_eq(qat + " organization", org_tag, org_len, org, un->noticeref->organization);
              const int nn = sk_ASN1_INTEGER_num(un->noticeref->noticenos);
              cmp.Eq(qat + " notice numbers", numbers, static_cast<uint32_t>(nn));
              for (int m = 0; m < nn; ++m) {
                uint32_t len = 0;
                const unsigned char *raw = nullptr;
                // Takes just a number index, so it must follow the GetPolicyQualifier call for the
                // same notice. The numbers are read from the end like the lists around them.
                if (x.GetNoticeNumber(static_cast<uint32_t>(nn - 1 - m), &len, &raw, nullptr) != 0) {
                  out.mismatches.push_back(qat + " notice number unreadable");
                  continue;
                }
                // Compared as INTEGER contents octets and not as machine numbers, so a notice
                // number of any length can be checked.
                cmp.Eq(qat + " notice number " + std::to_string(m), Bytes(raw, raw + len),
                       ContentsOf(I2d(sk_ASN1_INTEGER_value(un->noticeref->noticenos, m), i2d_ASN1_INTEGER)));
              }
            } else {
              cmp.Eq(qat + " no notice numbers", numbers, 0u);
            }
          }
        }
      }
    }
    sk_POLICYINFO_pop_free(policies, POLICYINFO_free);
  }
  // Only the presence of the extension counts; its value is not decoded on the OpenSSL side.
  cmp.Eq("OCSP no-check", x.GetOCSPNoCheckExists(), X509_get_ext_by_NID(c, NID_id_pkix_OCSP_noCheck, -1) >= 0 ? 1u : 0u);
  return out;
}

}  // namespace krynt::test::reference
