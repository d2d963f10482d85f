// `krynt pkcs12 info`: what a PKCS#12 file holds. The parts readable
// without the password (MAC, safes, their encryption, the attributes of
// bags outside encrypted safes) come from the file's own structure; the key
// and the certificates from the library's import of it into a scratch key
// cache, so the key is read only as a wrapped key and never shown.
#include <cstdio>
#include <string>
#include <vector>

#include "krynt_cache.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/cert_read.h"
#include "tools/krynt/cert_names.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"
#include "tools/krynt/p12_structure.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {


// One certificate of the import, held as copies so that it outlives both the decoding context and
// the scratch cache. RunP12Info sets the two flags; DecodeCertificate fills in the rest.
struct CertificateInfo {
  std::string subject, issuer;
  std::vector<unsigned char> serial;
  std::string key_algorithm;  // its public key's algorithm
  uint32_t key_bits = 0;
  bool trusted = false;       // stored as the trusted root
  bool key_certificate = false;
};

// The library's name of a certificate key's algorithm, or its dotted OID.
std::string KeyAlgorithmName(const unicode *key_oid) {
  // The dotted form is both the lookup key and the fallback, so an algorithm without a library
  // name still prints as its OID.
  const std::string dotted = DottedOid(Utf8(key_oid));
  const char *name = KRYNT_AlgorithmName(dotted.c_str());
  return name != nullptr ? name : dotted;
}

// Decodes in a context of its own, made and freed within the call. On false, out is left as it
// was.
bool DecodeCertificate(const unsigned char *der, uint32_t length, CertificateInfo *out) {
  uint32_t h = 0;
  if (KRYNT_x509CreateContext(&h) != 0) return false;
  const unsigned char *serial = nullptr;
  uint32_t serial_length = 0, key_bits = 0;
  const unicode *key_oid = nullptr, *subject = nullptr, *issuer = nullptr;
  // The null arguments are outputs that are not wanted here. The list is positional, so a new
  // output must replace exactly the null in its place.
  const int32_t rc = KRYNT_x509DecodeCertificate(h, der, length, nullptr, nullptr, nullptr, nullptr, &serial,
                                                 &serial_length, nullptr, nullptr, nullptr, nullptr, &key_oid,
                                                 nullptr, &subject, &issuer, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, &key_bits);
  if (rc == 0) {
    // The fields are copied while the context still exists, since it is freed before the return.
    out->subject = Utf8(subject);
    out->issuer = Utf8(issuer);
    // With no serial reported the vector stays empty.
    if (serial != nullptr) out->serial.assign(serial, serial + serial_length);
    out->key_algorithm = KeyAlgorithmName(key_oid);
    out->key_bits = key_bits;
  }
  // Reached on success and on a decoding error alike, so the context is released on both paths.
  KRYNT_x509FreeContext(h);
  return rc == 0;
}

// Writes null for a missing protection. Otherwise the same five members come out each time, with
// an empty kdf, cipher or prf as null, so a reader of the JSON can count on the keys being there.
void JsonProtection(Json &j, std::string_view key, const std::optional<P12Protection> &p) {
  j.Key(key);
  if (!p) {
    j.Null();
    return;
  }
  j.BeginObject().Field("scheme", p->scheme);
  if (p->kdf.empty()) j.Key("kdf").Null();
  else j.Field("kdf", p->kdf);
  if (p->cipher.empty()) j.Key("cipher").Null();
  else j.Field("cipher", p->cipher);
  if (p->prf.empty()) j.Key("prf").Null();
  else j.Field("prf", p->prf);
  j.Field("iterations", p->iterations).EndObject();
}

// The four top-level keys are written whatever was found. When the structure could not be read,
// mac and safes are both null; when it was read but has no MAC, mac is null and safes is an array.
void PrintJson(const std::optional<P12Structure> &structure, bool has_key, const std::vector<CertificateInfo> &certs) {
  Json j;
  j.BeginObject();
  j.Key("mac");
  if (!structure || !structure->mac) {
    j.Null();
  } else {
    const P12Mac &m = *structure->mac;
    j.BeginObject().Field("digest", m.digest).Field("iterations", m.iterations);
    j.Field("length", static_cast<uint64_t>(m.digest_length)).Field("salt_length", static_cast<uint64_t>(m.salt_length));
    j.EndObject();
  }
  j.Key("safes");
  if (!structure) {
    j.Null();
  } else {
    j.BeginArray();
    for (const P12Safe &s : structure->safes) {
      j.BeginObject().Field("type", s.type);
      JsonProtection(j, "encryption", s.protection);
      j.Key("bags");
      // Null says that the bags could not be seen, while an empty array says that the safe was
      // read and holds none.
      if (!s.bags_readable) {
        j.Null();  // inside the encryption
      } else {
        j.BeginArray();
        for (const P12Bag &b : s.bags) {
          j.BeginObject().Field("type", b.type);
          JsonProtection(j, "encryption", b.protection);
          // An absent name gives null, but a name that is present and empty gives an empty string.
          // The key id has no such distinction: an empty one is written as null.
          if (b.friendly_name) j.Field("friendly_name", *b.friendly_name);
          else j.Key("friendly_name").Null();
          if (b.local_key_id.empty()) j.Key("local_key_id").Null();
          else j.HexField("local_key_id", b.local_key_id.data(), b.local_key_id.size());
          j.EndObject();
        }
        j.EndArray();
      }
      j.EndObject();
    }
    j.EndArray();
  }
  j.Key("key");
  // The loop runs to the end, so the last marked certificate would win if there were several.
  const CertificateInfo *key_cert = nullptr;
  for (const auto &c : certs) {
    if (c.key_certificate) key_cert = &c;
  }
  // Null means no key at all. A key without a marked certificate is still an object, but its
  // algorithm and bits are null, because both are taken from the certificate and not from the
  // wrapped key.
  if (!has_key) {
    j.Null();
  } else {
    j.BeginObject();
    if (key_cert != nullptr) j.Field("algorithm", key_cert->key_algorithm).Field("bits", key_cert->key_bits);
    else j.Key("algorithm").Null().Key("bits").Null();
    j.EndObject();
  }
  j.Key("certificates").BeginArray();
  for (const auto &c : certs) {
    j.BeginObject().Field("subject", c.subject).Field("issuer", c.issuer);
    j.HexField("serial", c.serial.data(), c.serial.size());
    j.Field("key_certificate", c.key_certificate).Field("trusted", c.trusted).EndObject();
  }
  j.EndArray().EndObject().Print();
}

// Prints the same findings as PrintJson for a person to read. A structure that could not be read
// costs one line, and the key and certificates still follow, since they come from the import.
void PrintText(const std::optional<P12Structure> &structure, bool has_key, const std::vector<CertificateInfo> &certs) {
  if (!structure) {
    std::printf("structure: not read (not a DER PFX of the usual layout)\n");
  } else {
    if (structure->mac) {
      const P12Mac &m = *structure->mac;
      std::printf("MAC: %s, Iteration %llu\n", m.digest.c_str(), static_cast<unsigned long long>(m.iterations));
      std::printf("MAC length: %zu, salt length: %zu\n", m.digest_length, m.salt_length);
    } else {
      std::printf("MAC: none\n");
    }
    for (const P12Safe &s : structure->safes) {
      // An encrypted safe without a protection record prints a question mark. Other safe types
      // print under their own name or OID.
      if (s.type == "data") std::printf("PKCS7 Data\n");
      else if (s.type == "encrypted_data") std::printf("PKCS7 Encrypted data: %s\n", s.protection ? ProtectionText(*s.protection).c_str() : "?");
      else std::printf("PKCS7 %s\n", s.type.c_str());
      for (const P12Bag &b : s.bags) {
        // The label follows from the protection, not from the type string: a bag with its own
        // encryption prints as shrouded, and one without prints its type, as in "certificate bag".
        if (b.protection) std::printf("Shrouded Keybag: %s\n", ProtectionText(*b.protection).c_str());
        else std::printf("%s bag\n", b.type.c_str());
        if (b.friendly_name) std::printf("  friendly name: %s\n", b.friendly_name->c_str());
        if (!b.local_key_id.empty()) {
          std::printf("  local key id: %s\n", HexColons(b.local_key_id.data(), b.local_key_id.size()).c_str());
        }
      }
    }
  }
  const CertificateInfo *key_cert = nullptr;
  for (const auto &c : certs) {
    if (c.key_certificate) key_cert = &c;
  }
  if (!has_key) std::printf("key: none\n");
  else if (key_cert == nullptr) std::printf("key: present (no certificate of it)\n");
  else std::printf("key: %s, %u bits\n", key_cert->key_algorithm.c_str(), key_cert->key_bits);
  for (const auto &c : certs) {
    // The key's mark is tested first, so a certificate gets at most one label.
    std::printf("certificate%s: subject=%s\n", c.key_certificate ? " (the key's)" : c.trusted ? " (trusted root)" : "",
                c.subject.c_str());
    std::printf("  issuer=%s\n", c.issuer.c_str());
    std::printf("  serial=%s\n", HexColons(c.serial.data(), c.serial.size()).c_str());
  }
}

}  // namespace

// Reads the file twice over: first its structure, without the password, then its contents through
// an import into a scratch cache. Returns 2 on a usage error and 0 once everything is printed.
int RunP12Info(const Args &given) {
  Args args = given;
  // Taken out before parsing, because the option list below does not include it.
  const bool json = TakeJsonFlag(&args);
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--in", "--password-file", "--password-env"}, &error) || !options.Has("--in")) {
    std::fprintf(stderr, "%s: %s\n", Who(), error.empty() ? "--in is required" : error.c_str());
    return 2;
  }
  // Every failure carries a library code, so its name is in both forms.
  const auto fail = [json](int32_t rc, const std::string &message) { return Failure(json, rc, message); };
  std::vector<Input> inputs;
  if (!ReadInputs(options.Get("--in"), kAnyLabel, &inputs, &error)) return fail(InputErrorCode(error), error);
  if (inputs.size() != 1) return fail(KRYN_E_BAD_FORMAT, options.Get("--in") + ": one PKCS#12 file expected");
  // A reference into inputs, which must stay alive and unchanged until the import is done.
  const std::vector<unsigned char> &pfx = inputs[0].der;
  // Starts engaged to give the reader a place to write, and is emptied if the reading fails. That
  // failure does not end the command; the import may still succeed.
  std::optional<P12Structure> structure(std::in_place);
  if (!ReadP12Structure(pfx.data(), pfx.size(), &*structure)) structure.reset();

  Password password;
  if (!password.Read(options, "PKCS#12 password: ", &error)) return fail(KRYN_E_BAD_PARAMETER, error);
  uint32_t cache = 0;
  if (const int32_t rc = KRYNT_CacheCreateContext(&cache); rc != 0) return fail(rc, DescribeError(rc));
  uint32_t count = 0;
  const int32_t rc =
      KRYNT_CacheAddPKCS12Elements(cache, password.get(), pfx.data(), static_cast<uint32_t>(pfx.size()), &count);
  // From here on the cache exists, so each way out has to free it.
  if (rc != 0) {
    KRYNT_CacheFreeContext(cache);
    return fail(rc, options.Get("--in") + ": " + DescribeError(rc));
  }
  // The import gives the key first, then its certificate, then the chain;
  // the chain's highest certificate is stored as trusted.
  bool has_key = false, after_key = false;
  std::vector<CertificateInfo> certs;
  int32_t bad = 0;
  // Errors leave the loop through bad rather than returning, so that the one call after the loop
  // frees the cache.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    const int32_t erc = KRYNT_CacheElementInfo(cache, i, &type, &data, &length, nullptr);
    if (erc != 0) {
      bad = erc;
      break;
    }
    if (type == KRYN_PEM_WRAPPED_KEY) {
      has_key = after_key = true;
      continue;
    }
    // Elements of other types are passed over without touching after_key.
    if (type != KRYN_PEM_CERTIFICATE && type != KRYN_PEM_TRUSTED_CERTIFICATE) continue;
    CertificateInfo c;
    if (!DecodeCertificate(data, length, &c)) {
      bad = KRYN_E_DECODE;
      break;
    }
    c.trusted = type == KRYN_PEM_TRUSTED_CERTIFICATE;
    // For a key, A, B and a trusted root in that order, only A is marked: after_key is true at A
    // and cleared before B.
    c.key_certificate = after_key && !c.trusted;
    after_key = false;
    certs.push_back(std::move(c));
  }
  KRYNT_CacheFreeContext(cache);
  // Checked before printing, so a failure halfway through the elements gives an error and no
  // partial report.
  if (bad != 0) return fail(bad, options.Get("--in") + ": " + DescribeError(bad));
  if (json) PrintJson(structure, has_key, certs);
  else PrintText(structure, has_key, certs);
  return 0;
}

}  // namespace krynt::tool
