// `krynt x509 [--json] FILE`: decodes a certificate (DER, or every
// CERTIFICATE block of a PEM file) and prints every field and extension the
// decoder reads, in the certificate's order, the way `openssl x509 -text`
// lays them out; with --json one document {"certificates": [...]}.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "krynt_decode.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "krynt_names.h"
#include "krynt_x509.h"
#include "tools/krynt/cert_names.h"
#include "tools/krynt/cert_read.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"
#include "tools/krynt/name_parts_json.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {
namespace {

// Prints certificates as text or as JSON, or just their fingerprints. RunX509 reads the file into
// DER inputs and either hashes them in PrintFingerprints or decodes each into a CertRecord through
// one shared library context. The record then goes to PrintCertificate or JsonCertificate, two
// writers that run in parallel, so a new extension kind needs a case in both PrintDecodedValue and
// JsonDecodedValue. Text is printed as each certificate is read, while JSON is collected and
// printed at the end, because the outcome of all of them decides which document is written.
const char *const kKeyUsageNames[] = {"Digital Signature", "Non Repudiation", "Key Encipherment",
                                      "Data Encipherment", "Key Agreement",   "Certificate Sign",
                                      "CRL Sign",          "Encipher Only",   "Decipher Only"};
// The position in the table is the bit number, counted from the top bit of the 16-bit value.
// BitNames takes arrays of exactly nine names, so both tables must keep that length and order.
const char *const kReasonNames[] = {"Unused",     "Key Compromise",         "CA Compromise",
                                    "Affiliation Changed", "Superseded", "Cessation Of Operation",
                                    "Certificate Hold",    "Privilege Withdrawn", "AA Compromise"};

// The names of the bits set in a 16-bit value laid out as key usage is.
std::vector<const char *> BitNames(uint32_t bits, const char *const (&names)[9]) {
  // Bit 0 is 0x8000, and name i belongs to 0x8000 >> i. A key usage of 0x0600 therefore holds
  // 0x0400 (i = 5) and 0x0200 (i = 6), giving "Certificate Sign" and "CRL Sign". The ninth name
  // lies at 0x0080, in the second octet; lower bits are ignored.
  std::vector<const char *> out;
  for (int i = 0; i < 9; ++i)
    if (bits & (0x8000u >> i)) out.push_back(names[i]);
  return out;
}

// An empty list gives an empty string, which the callers print as "none".
std::string Joined(const std::vector<const char *> &names) {
  std::string s;
  for (const char *n : names) s += (s.empty() ? "" : ", ") + std::string(n);
  return s;
}

// Matches exactly one bit, so 8 (1 << 3) gives "Code Signing". Zero, a higher bit or a combination
// gives null, and callers have to cope with that; the OID is printed beside the name in any case.
const char *PurposeName(uint32_t bit) {
  static const char *const kNames[] = {"Any Extended Key Usage", "TLS Web Server Authentication",
                                       "TLS Web Client Authentication", "Code Signing", "E-mail Protection",
                                       "Time Stamping", "OCSP Signing"};
  for (int b = 0; b < 7; ++b)
    if (bit == (1u << b)) return kNames[b];
  return nullptr;
}

const char *MethodName(uint32_t method) {
  return method == KRYN_AIA_OCSP ? "OCSP" : method == KRYN_AIA_CA_ISSUERS ? "CA Issuers" : "Other";
}

// A notice number: decimal when it fits 64 bits.
bool SmallNumber(const std::vector<unsigned char> &raw, uint64_t *out) {
  // Limits the octets, not the value: nine octets are refused even if the first is zero. With at
  // most eight, the shift below cannot push bits out.
  if (raw.size() > 8) return false;
  uint64_t v = 0;
  // The octets are read big-endian, so 01 00 01 becomes 65537. An empty list gives 0.
  for (unsigned char b : raw) v = (v << 8) | b;
  *out = v;
  return true;
}

// Passes null rather than an empty string when there is no decoded text, so that GeneralNameText
// has only the type and the raw octets to go by.
std::string NameLine(const NameItem &n) {
  return GeneralNameText(n.type, n.raw.data(), n.raw.size(), n.text.empty() ? nullptr : n.text.data());
}

// ---- text -----------------------------------------------------------------------

// A hexadecimal block, 15 octets per line.
void PrintHexBlock(const std::vector<unsigned char> &v, const char *indent) {
  const std::size_t n = v.size();
  // Twenty octets give one line of 15 and one of 5. HexColons puts colons between octets, so the
  // colon at a line's end is added here, and only when more follows. An empty value prints
  // nothing.
  for (std::size_t i = 0; i < n; i += 15) {
    const std::size_t m = n - i < 15 ? n - i : 15;
    std::printf("%s%s%s\n", indent, HexColons(v.data() + i, m).c_str(), i + m < n ? ":" : "");
  }
}

void PrintNames(const std::vector<NameItem> &names, const char *indent) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A name that could not be read keeps its place with its position and error code, and the
    // names after it are still printed.
    if (names[i].error != 0)
      std::printf("%s<name %zu unreadable: %d>\n", indent, i, names[i].error);
    else
      std::printf("%s%s\n", indent, NameLine(names[i]).c_str());
  }
}

void PrintPolicies(const CertExtension &e) {
  for (const Policy &p : e.policies) {
    std::printf("                Policy: %s\n", p.oid.c_str());
    for (const PolicyQualifier &q : p.qualifiers) {
      // There are just two forms here: whatever is not a CPS qualifier is printed as a user
      // notice.
      if (q.type == KRYN_QUALIFIER_CPS) {
        std::printf("                  CPS: %s\n", q.cps.c_str());
        continue;
      }
      std::printf("                  User Notice:\n");
      if (q.has_organization) {
        std::printf("                    Organization: %s\n", q.organization.c_str());
        std::string numbers;
        for (const auto &raw : q.numbers) {
          uint64_t v = 0;
          // A number longer than eight octets is shown in hex behind "0x", so it is not cut short.
          numbers += (numbers.empty() ? "" : ", ") +
                     (SmallNumber(raw, &v) ? std::to_string(v) : "0x" + HexColons(raw.data(), raw.size()));
        }
        std::printf("                    Numbers: %s\n", numbers.c_str());
      }
      if (q.has_explicit_text) std::printf("                    Explicit Text: %s\n", q.explicit_text.c_str());
    }
  }
}

void PrintVendor(const VendorAttributes &v) {
  // Without this the lines below would present fields that were never decoded.
  if (!v.readable) {
    std::printf("                <not readable>\n");
    return;
  }
  std::printf("                Version: %s\n", v.version.c_str());
  if (!v.reference.empty()) std::printf("                Reference: %s\n", v.reference.c_str());
  const char *names[2] = {"Key quality", "Crypto-process quality"};
  for (int i = 0; i < 2; ++i) {
    // The five values are, in order, the compusec criteria and rating, the crypto criteria and
    // rating, and the key storage; JsonVendor reads them in the same order.
    const uint16_t *q = v.values[i];
    std::printf("                %s: flag 0x%02x, compusec %u/%u, crypto %u/%u, key storage %u\n", names[i],
                v.flags[i], q[0], q[1], q[2], q[3], q[4]);
  }
  std::printf("                Certificate class: %u\n", v.certificate_class);
  std::printf("                Root label: %s\n", HexColons(v.root_label.data(), v.root_label.size()).c_str());
  std::printf("                Registry label: %s\n",
              HexColons(v.registry_label.data(), v.registry_label.size()).c_str());
  std::printf("                Enterprise label: %s\n",
              HexColons(v.enterprise_label.data(), v.enterprise_label.size()).c_str());
}

// Called only for values in state kDecoded. A case that prints its own form returns; one that
// breaks out of the switch ends at the hex dump, so an extension kind unknown here is still shown
// in full.
void PrintDecodedValue(const CertExtension &e) {
  const char *const kIndent = "                ";
  switch (e.kind) {
    case KRYN_EXT_KEY_USAGE: {
      const std::string s = Joined(BitNames(e.key_usage, kKeyUsageNames));
      std::printf("%s%s (0x%04x)\n", kIndent, s.empty() ? "none" : s.c_str(), e.key_usage);
      return;
    }
    case KRYN_EXT_BASIC_CONSTRAINTS: {
      std::string s = std::string("CA:") + (e.ca ? "TRUE" : "FALSE");
      // 0xFFFFFFFF marks a missing path length. A length of 0 is a real limit, which allows no
      // further CA below, and is printed.
      if (e.path_length != 0xFFFFFFFFu) s += ", pathlen:" + std::to_string(e.path_length);
      std::printf("%s%s\n", kIndent, s.c_str());
      return;
    }
    case KRYN_EXT_SUBJECT_ALT_NAME:
    case KRYN_EXT_ISSUER_ALT_NAME:
      PrintNames(e.names, kIndent);
      return;
    case KRYN_EXT_SUBJECT_KEY_ID:
      // Breaks instead of returning, so that a value without a decoded identifier is shown as hex.
      if (!e.has_key_id) break;
      std::printf("%s%s\n", kIndent, HexColons(e.key_id.data(), e.key_id.size()).c_str());
      return;
    case KRYN_EXT_AUTHORITY_KEY_ID:
      // This extension may leave the identifier out and name the issuer another way, so its
      // absence is stated and is no reason for a hex dump.
      if (!e.key_id.empty())
        std::printf("%skeyid:%s\n", kIndent, HexColons(e.key_id.data(), e.key_id.size()).c_str());
      else
        std::printf("%s(no key identifier)\n", kIndent);
      return;
    case KRYN_EXT_EXTENDED_KEY_USAGE:
      for (const KeyPurpose &p : e.purposes) {
        const char *name = PurposeName(p.bit);
        // Without a known name only the OID is printed, with no stray space in front of it.
        std::printf("%s%s%s%s\n", kIndent, NameOr(name, ""), name != nullptr ? " " : "", p.oid.c_str());
      }
      return;
    case KRYN_EXT_CRL_DISTRIBUTION_POINTS:
      for (const DistributionPoint &p : e.points) {
        // The flags are independent: a point may carry several of these parts, and each is printed
        // if its bit is set.
        if (p.flags & KRYN_DP_FULL_NAME) {
          std::printf("%sFull Name:\n", kIndent);
          PrintNames(p.full_name, "                  ");
        }
        if (p.flags & KRYN_DP_RELATIVE_NAME) std::printf("%sRelative Name: %s\n", kIndent, p.relative_name.c_str());
        if (p.flags & KRYN_DP_REASONS) {
          const std::string s = Joined(BitNames(p.reasons, kReasonNames));
          std::printf("%sReasons: %s\n", kIndent, s.empty() ? "none" : s.c_str());
        }
        if (p.flags & KRYN_DP_CRL_ISSUER) {
          std::printf("%sCRL Issuer:\n", kIndent);
          PrintNames(p.crl_issuer, "                  ");
        }
        // Without this line a point with no parts would leave no trace in the output.
        if (p.flags == 0) std::printf("%s(empty distribution point)\n", kIndent);
      }
      return;
    case KRYN_EXT_AUTHORITY_INFO_ACCESS:
      for (const AccessDescription &a : e.access)
        std::printf("%s%s - %s\n", kIndent, MethodName(a.method), NameLine(a.location).c_str());
      return;
    case KRYN_EXT_CERTIFICATE_POLICIES:
      PrintPolicies(e);
      return;
    case KRYN_EXT_SECURITY_ATTRIBUTES:
      PrintVendor(e.vendor);
      return;
    case KRYN_EXT_OCSP_NOCHECK:
      std::printf("%spresent\n", kIndent);
      return;
    default:
      break;
  }
  // Reached by unknown kinds and by cases that broke out of the switch.
  PrintHexBlock(e.value, kIndent);
}

void PrintExtensions(const CertRecord &c) {
  // A list that was cut before its first entry still gets the heading, so that the note at the end
  // has a place.
  if (c.extensions.empty() && !c.extensions_cut) return;
  std::printf("        X509v3 extensions:\n");
  for (const CertExtension &e : c.extensions) {
    const char *name = ExtensionName(e.kind);
    std::printf("            %s%s%s:%s\n", NameOr(name, ""), name != nullptr ? " " : "", e.oid.c_str(),
                e.critical ? " critical" : "");
    // Decoded fields are used only in state kDecoded. In the other two the raw octets are printed,
    // with a malformed value marked first so that it is not mistaken for an extension the decoder
    // does not know.
    switch (e.state) {
      case ValueState::kMalformed:
        std::printf("                <malformed value>\n");
        PrintHexBlock(e.value, "                ");
        break;
      case ValueState::kDecoded:
        PrintDecodedValue(e);
        break;
      case ValueState::kRaw:
        PrintHexBlock(e.value, "                ");
        break;
    }
  }
  // Tells the reader that the list above is incomplete, so a missing extension is not read as
  // absent from the certificate.
  if (c.extensions_cut) std::printf("            <further extensions not listed: the library refused the next one>\n");
}

// Asks by the library's type number first and falls back to the OID. The fallback may also find
// nothing, so callers have to allow for null.
const char *SignatureName(const CertRecord &c) {
  const char *name = SignatureAlgorithmName(c.signature_type);
  return name != nullptr ? name : AlgorithmName(c.signature_oid);
}

void PrintCertificate(const CertRecord &c) {
  std::printf("Certificate:\n    Data:\n");
  std::printf("        Version: %u\n", c.version);
  std::printf("        Serial Number: %s\n", HexColons(c.serial.data(), c.serial.size()).c_str());
  const char *sig_name = SignatureName(c);
  std::printf("        Signature Algorithm: %s%s%s (type %u)\n", NameOr(sig_name, ""), sig_name != nullptr ? " " : "",
              c.signature_oid.c_str(), c.signature_type);
  std::printf("        Issuer: %s\n", c.issuer.c_str());
  std::printf("        Validity\n");
  std::printf("            Not Before: %s\n", TimeText(&c.not_before, c.not_before_seconds, &c.not_before_32).c_str());
  std::printf("            Not After : %s\n", TimeText(&c.not_after, c.not_after_seconds, &c.not_after_32).c_str());
  std::printf("        Subject: %s\n", c.subject.c_str());
  std::printf("        Subject Public Key Info:\n");
  const char *key_name = AlgorithmName(c.key.oid);
  std::printf("            Public Key Algorithm: %s%s%s\n", NameOr(key_name, ""), key_name != nullptr ? " " : "",
              c.key.oid.c_str());
  // RSA keys are split into modulus and exponent. For other kinds the key octets are printed as
  // one block, with the size and curve only where they are known.
  if (c.key.rsa) {
    std::printf("                Public-Key: (%u bit)\n                Modulus:\n", c.key.bits);
    PrintHexBlock(c.key.modulus, "                    ");
    uint64_t e = 0;
    // The usual exponent prints as "65537 (0x10001)"; one longer than eight octets does not fit
    // the integer and is printed as hex.
    if (SmallNumber(c.key.exponent, &e))
      std::printf("                Exponent: %llu (0x%llx)\n", static_cast<unsigned long long>(e),
                  static_cast<unsigned long long>(e));
    else
      std::printf("                Exponent: %s\n", HexColons(c.key.exponent.data(), c.key.exponent.size()).c_str());
  } else {
    if (c.key.other_bits != 0) std::printf("                Public-Key: (%u bit)\n", c.key.other_bits);
    std::printf("                Public key:\n");
    PrintHexBlock(c.key.key, "                    ");
    if (!c.key.curve.empty()) std::printf("                NIST CURVE: %s\n", c.key.curve.c_str());
  }
  if (!c.issuer_uid.empty())
    std::printf("        Issuer Unique ID: %s\n", HexColons(c.issuer_uid.data(), c.issuer_uid.size()).c_str());
  if (!c.subject_uid.empty())
    std::printf("        Subject Unique ID: %s\n", HexColons(c.subject_uid.data(), c.subject_uid.size()).c_str());
  PrintExtensions(c);
  // The algorithm appears twice, as in the openssl layout. Both lines come from the same record
  // fields, so they cannot differ.
  std::printf("    Signature Algorithm: %s%s%s\n", NameOr(sig_name, ""), sig_name != nullptr ? " " : "",
              c.signature_oid.c_str());
  std::printf("    Signature Value:\n");
  PrintHexBlock(c.signature, "        ");
}

// ---- JSON -----------------------------------------------------------------------

const char *NameTypeKey(unsigned char type) {
  // The index is the tag number of the GeneralName choice, 0 to 8, so the order must not change.
  static const char *const kKeys[] = {"other", "email", "dns", "x400", "directory", "edi_party", "uri", "ip",
                                      "registered_id"};
  // Keeps a tag outside the table from reading past its end. The type is unsigned, so no lower
  // test is needed.
  return type < 9 ? kKeys[type] : "unknown";
}

// A name's value: the text where the choice has one, else its octets in hex.
void JsonNameValue(Json &j, const NameItem &n) {
  // Writes a value only, so a key or an open array must come first. A registered ID goes through
  // DottedOid, which gives it the same form as the other OIDs in the document.
  if (n.type == KRYN_ALTNAME_REGISTERED_ID && !n.text.empty())
    j.String(DottedOid(Utf8(n.text.data())));
  else if (!n.text.empty())
    j.String(Utf8(n.text.data()));
  else
    j.Hex(n.raw.data(), n.raw.size());
}

// Names grouped by choice: {"dns": [...], "uri": [...]}, each group in the
// certificate's order.
void JsonNames(Json &j, std::string_view key, const std::vector<NameItem> &names) {
  j.Key(key).BeginObject();
  // Marks the names already written. Each name not yet written opens a group and collects the
  // later ones of its kind, so dns a, uri u, dns b gives {"dns": [a, b], "uri": [u]}. A simple
  // loop would write the key "dns" twice in one object, and many JSON readers keep only the last.
  std::vector<bool> done(names.size(), false);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (done[i]) continue;
    // Unreadable names form one group whatever their type says, and it holds their error codes in
    // place of values.
    const bool unreadable = names[i].error != 0;
    j.Key(unreadable ? "unreadable" : NameTypeKey(names[i].type)).BeginArray();
    for (std::size_t k = i; k < names.size(); ++k) {
      // Skips names already written, names on the other side of the readable divide and, among
      // readable ones, those of another type.
      if (done[k] || (names[k].error != 0) != unreadable || (!unreadable && names[k].type != names[i].type))
        continue;
      done[k] = true;
      if (unreadable)
        j.Int(names[k].error);
      else
        JsonNameValue(j, names[k]);
    }
    j.EndArray();
  }
  j.EndObject();
}

void JsonStrings(Json &j, std::string_view key, const std::vector<const char *> &names) {
  j.Key(key).BeginArray();
  for (const char *n : names) j.String(n);
  j.EndArray();
}

void JsonPolicies(Json &j, const CertExtension &e) {
  j.Key("policies").BeginArray();
  for (const Policy &p : e.policies) {
    j.BeginObject().Field("oid", DottedOid(p.oid)).Key("qualifiers").BeginArray();
    for (const PolicyQualifier &q : p.qualifiers) {
      j.BeginObject();
      // The two forms have different keys: a "cps" string or a "user_notice" object. A reader
      // tells them apart by the key.
      if (q.type == KRYN_QUALIFIER_CPS) {
        j.Field("cps", q.cps);
      } else {
        j.Key("user_notice").BeginObject();
        if (q.has_organization) {
          j.Field("organization", q.organization).Key("numbers").BeginArray();
          for (const auto &raw : q.numbers) {
            uint64_t v = 0;
            // The array can mix types: a number where eight octets are enough, a hex string
            // otherwise.
            if (SmallNumber(raw, &v))
              j.UInt(v);
            else
              j.Hex(raw.data(), raw.size());
          }
          j.EndArray();
        }
        if (q.has_explicit_text) j.Field("explicit_text", q.explicit_text);
        j.EndObject();
      }
      j.EndObject();
    }
    j.EndArray().EndObject();
  }
  j.EndArray();
}

void JsonVendor(Json &j, const VendorAttributes &v) {
  // The key is written before the test, so it is always there for this extension, with null when
  // the attributes could not be read.
  j.Key("security_attributes");
  if (!v.readable) {
    j.Null();
    return;
  }
  j.BeginObject().Field("version", v.version).Field("reference", v.reference);
  const char *keys[2] = {"key_quality", "crypto_process_quality"};
  for (int i = 0; i < 2; ++i) {
    const uint16_t *q = v.values[i];
    // The braces widen these small integers to uint32_t, so one numeric form of Field serves them
    // all; unlike a cast, they would not compile if the conversion could lose bits.
    j.Key(keys[i]).BeginObject().Field("flag", uint32_t{v.flags[i]});
    j.Field("compusec_criteria", uint32_t{q[0]}).Field("compusec_rating", uint32_t{q[1]});
    j.Field("crypto_criteria", uint32_t{q[2]}).Field("crypto_rating", uint32_t{q[3]});
    j.Field("key_storage", uint32_t{q[4]}).EndObject();
  }
  j.Field("certificate_class", uint32_t{v.certificate_class});
  j.HexField("root_label", v.root_label.data(), v.root_label.size());
  j.HexField("registry_label", v.registry_label.data(), v.registry_label.size());
  j.HexField("enterprise_label", v.enterprise_label.data(), v.enterprise_label.size());
  j.EndObject();
}

// Adds keys to the extension object that JsonCertificate has opened and will close, so it must
// leave its own arrays and objects closed.
void JsonDecodedValue(Json &j, const CertExtension &e) {
  switch (e.kind) {
    case KRYN_EXT_KEY_USAGE:
      JsonStrings(j, "key_usage", BitNames(e.key_usage, kKeyUsageNames));
      j.Field("key_usage_bits", uint32_t{e.key_usage});
      return;
    case KRYN_EXT_BASIC_CONSTRAINTS:
      j.Field("ca", e.ca).Key("path_length");
      // A missing limit becomes null, so it cannot be confused with the real limit 0.
      if (e.path_length != 0xFFFFFFFFu)
        j.UInt(e.path_length);
      else
        j.Null();
      return;
    case KRYN_EXT_SUBJECT_ALT_NAME:
    case KRYN_EXT_ISSUER_ALT_NAME:
      JsonNames(j, "names", e.names);
      return;
    case KRYN_EXT_SUBJECT_KEY_ID:
    case KRYN_EXT_AUTHORITY_KEY_ID:
      j.Key("key_id");
      // Null means that there is no identifier, which keeps it apart from one that is empty.
      if (e.has_key_id)
        j.Hex(e.key_id.data(), e.key_id.size());
      else
        j.Null();
      // Shared by both key identifier kinds; the key appears only when a serial number was read.
      if (!e.authority_serial.empty()) j.HexField("authority_serial", e.authority_serial.data(), e.authority_serial.size());
      return;
    case KRYN_EXT_EXTENDED_KEY_USAGE:
      j.Key("purposes").BeginArray();
      for (const KeyPurpose &p : e.purposes)
        j.BeginObject().Field("name", PurposeName(p.bit)).Field("oid", DottedOid(p.oid)).EndObject();
      j.EndArray();
      return;
    case KRYN_EXT_CRL_DISTRIBUTION_POINTS:
      j.Key("distribution_points").BeginArray();
      for (const DistributionPoint &p : e.points) {
        j.BeginObject();
        if (p.flags & KRYN_DP_FULL_NAME) JsonNames(j, "full_name", p.full_name);
        if (p.flags & KRYN_DP_RELATIVE_NAME) j.Field("relative_name", p.relative_name);
        if (p.flags & KRYN_DP_REASONS) JsonStrings(j, "reasons", BitNames(p.reasons, kReasonNames));
        if (p.flags & KRYN_DP_CRL_ISSUER) JsonNames(j, "crl_issuer", p.crl_issuer);
        j.EndObject();
      }
      j.EndArray();
      return;
    case KRYN_EXT_AUTHORITY_INFO_ACCESS:
      j.Key("access").BeginArray();
      for (const AccessDescription &a : e.access) {
        j.BeginObject().Field("method", MethodName(a.method)).Field("type", NameTypeKey(a.location.type));
        // Key returns the writer itself, so the key is written first and JsonNameValue then
        // supplies its value.
        JsonNameValue(j.Key("location"), a.location);
        j.EndObject();
      }
      j.EndArray();
      return;
    case KRYN_EXT_CERTIFICATE_POLICIES:
      JsonPolicies(j, e);
      return;
    case KRYN_EXT_SECURITY_ATTRIBUTES:
      JsonVendor(j, e.vendor);
      return;
    // No dump is needed here as in the text form, since JsonCertificate has already written the
    // octets of each extension under "value". The OCSP no-check extension ends here too: its name
    // says all there is.
    default:
      return;
  }
}

const char *StateName(ValueState s) {
  switch (s) {
    case ValueState::kDecoded: return "decoded";
    case ValueState::kMalformed: return "malformed";
    // Leaves the switch for the common return, which also gives an unexpected state a name.
    case ValueState::kRaw: break;
  }
  return "raw";
}

// The name may be null when the algorithm is not known, so a reader should go by the OID.
void JsonAlgorithm(Json &j, std::string_view key, const char *name, const std::string &oid) {
  j.Key(key).BeginObject().Field("name", name).Field("oid", DottedOid(oid)).EndObject();
}

// Most fields come from the record, but the name parts are fetched through the handle. The context
// must therefore still hold this same certificate, which means calling this before the next one is
// read into it.
void JsonCertificate(Json &j, const CertRecord &c, uint32_t handle) {
  j.BeginObject();
  j.Field("version", c.version).HexField("serial", c.serial.data(), c.serial.size());
  JsonAlgorithm(j, "signature_algorithm", SignatureName(c), c.signature_oid);
  j.Field("issuer", c.issuer).Field("subject", c.subject);
  JsonCertificateNameParts(j, "issuer_parts", handle, KRYN_NAME_ISSUER);
  JsonCertificateNameParts(j, "subject_parts", handle, KRYN_NAME_SUBJECT);
  j.Key("validity").BeginObject();
  JsonTime(j, "not_before", &c.not_before, c.not_before_seconds);
  JsonTime(j, "not_after", &c.not_after, c.not_after_seconds);
  j.EndObject();
  j.Key("public_key").BeginObject();
  JsonAlgorithm(j, "algorithm", AlgorithmName(c.key.oid), c.key.oid);
  if (c.key.rsa) {
    j.Field("bits", c.key.bits);
    j.HexField("modulus", c.key.modulus.data(), c.key.modulus.size());
    j.HexField("exponent", c.key.exponent.data(), c.key.exponent.size());
  } else {
    j.HexField("key", c.key.key.data(), c.key.key.size());
  }
  j.EndObject();
  // Goes by the presence flag, so an identifier that is present but empty still gets its key,
  // while the text form leaves it out.
  if (c.has_issuer_uid) j.HexField("issuer_unique_id", c.issuer_uid.data(), c.issuer_uid.size());
  if (c.has_subject_uid) j.HexField("subject_unique_id", c.subject_uid.data(), c.subject_uid.size());
  j.Key("extensions").BeginArray();
  for (const CertExtension &e : c.extensions) {
    j.BeginObject().Field("oid", DottedOid(e.oid)).Field("name", ExtensionName(e.kind)).Field("critical", e.critical);
    j.Field("state", StateName(e.state)).HexField("value", e.value.data(), e.value.size());
    // Raw and malformed values carry only "state" and "value", so that doubtful contents do not
    // appear as decoded fields.
    if (e.state == ValueState::kDecoded) JsonDecodedValue(j, e);
    j.EndObject();
  }
  j.EndArray();
  // Written only when true; if the key is missing, the list is complete.
  if (c.extensions_cut) j.Field("extensions_cut", true);
  j.HexField("signature", c.signature.data(), c.signature.size());
  j.EndObject();
}

}  // namespace

// Every certificate of the file (each CERTIFICATE block of a PEM bundle), in
// order; one that does not decode is reported and the rest still printed.
namespace {

// `krynt x509 --fingerprint [sha1|sha256] FILE`: one line per certificate,
// as `openssl x509 -noout -fingerprint -sha1` (or -sha256) writes it
// ("sha1 Fingerprint=AB:.."); --json: {"certificates": [{"algorithm",
// "fingerprint"}]}.
int PrintFingerprints(const std::vector<Input> &inputs, const std::string &algorithm, bool json) {
  // RunX509 lets only "sha1" and "sha256" through, so everything other than "sha1" can be taken as
  // SHA-256.
  const uint32_t code = algorithm == "sha1" ? KRYN_FINGERPRINT_SHA1 : KRYN_FINGERPRINT_SHA256;
  Json j;
  j.BeginObject().Key("certificates").BeginArray();
  for (const Input &in : inputs) {
    unsigned char digest[64];
    // Goes in as the size of the buffer and comes back as the length of the digest, which the code
    // below relies on.
    uint32_t length = sizeof digest;
    const int32_t rc = in.der.size() > UINT32_MAX ? KRYN_E_BAD_PARAMETER
                                                  : KRYNT_Fingerprint(code, in.der.data(),
                                                                      static_cast<uint32_t>(in.der.size()), digest,
                                                                      &length);
    // The first failure ends the run. Nothing of the JSON list has been printed by then, but in
    // text mode the earlier lines are already out.
    if (rc != 0) return Failure(json, rc, "cannot compute the fingerprint");
    std::string hex = HexColons(digest, length);
    // Upper case is for the text line alone; the JSON value is made from the digest itself. The
    // inner cast is needed because toupper is undefined for negative values.
    for (char &c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (json) {
      j.BeginObject().Field("algorithm", algorithm).HexField("fingerprint", digest, length).EndObject();
    } else {
      std::printf("%s Fingerprint=%s\n", algorithm.c_str(), hex.c_str());
    }
  }
  if (json) j.EndArray().EndObject().Print();
  return 0;
}

}  // namespace

// With --json: {"certificates": [...]}, where a certificate that does not
// decode is {"error": {...}}; a file none of whose certificates decodes
// gives the error document alone.
int RunX509(const Args &given) {
  Args args = given;
  const bool json = TakeJsonFlag(&args);
  std::string fingerprint;  // the algorithm of --fingerprint
  // erase returns the position after the removed word, so the iterator moves on by itself only
  // when nothing was removed. If the option is repeated, the last one decides.
  for (auto it = args.begin(); it != args.end();) {
    if (*it != "--fingerprint") {
      ++it;
      continue;
    }
    it = args.erase(it);
    fingerprint = "sha256";
    // The algorithm is optional, so the next word is taken only if it is one of these two;
    // "--fingerprint cert.pem" keeps SHA-256 and leaves the file name in place. A file really
    // called sha1 has to be written as ./sha1.
    if (it != args.end() && (*it == "sha1" || *it == "sha256")) {
      fingerprint = *it;
      it = args.erase(it);
    }
  }
  // The known options have been removed by now, so exactly one word may be left. If it starts with
  // "--" it is named as unknown; with a wrong count only the usage line is given.
  if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
    return UsageError(args.size() == 1 ? "unknown option '" + args[0] + "'" : "",
                      "usage: krynt x509 [--fingerprint [sha1|sha256]] [--json] FILE\n");
  }
  std::vector<Input> inputs;
  std::string error;
  if (!ReadInputs(args[0], kCertificateLabels, &inputs, &error)) {
    return InputFailure(json, error);
  }
  // Fingerprints need just the DER octets, so this comes before the context is created and also
  // works for a certificate that would not decode.
  if (!fingerprint.empty()) return PrintFingerprints(inputs, fingerprint, json);
  int exit_code = 0;
  uint32_t handle = 0;
  int32_t rc = KRYNT_x509CreateContext(&handle);
  if (rc != 0) {
    std::fprintf(stderr, "krynt x509: %s\n", DescribeError(rc).c_str());
    if (json) PrintJsonError(rc, "no certificate context");
    return 1;
  }
  Json j;
  j.BeginObject().Key("certificates").BeginArray();
  // Kept for the case where nothing decodes: the document then reports the first failure, not the
  // last.
  int32_t first_error = 0;
  std::string first_message;
  std::size_t decoded = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Made anew for each certificate, so no field of the one before can show up in the next.
    CertRecord record;
    rc = ReadCertificate(handle, inputs[i].der, &record);
    if (rc != 0) {
      // The number, counted from 1, is added only when the file holds more than one certificate.
      const std::string which = inputs.size() > 1 ? " (certificate " + std::to_string(i + 1) + ")" : "";
      const std::string message = args[0] + which + " is not a certificate the decoder reads";
      std::fprintf(stderr, "krynt x509: %s: %s\n", message.c_str(), DescribeError(rc).c_str());
      if (first_error == 0) {
        first_error = rc;
        first_message = message;
      }
      // The entry keeps the certificate's place in the list, so positions still match the blocks
      // of the file. It is built in text mode too, but then never printed.
      j.BeginObject().Key("error").BeginObject().Field("code", rc).Field("name", KRYNT_ErrorName(rc));
      j.Field("message", message).EndObject().EndObject();
      // One bad certificate makes the status 1 even if the others are printed.
      exit_code = 1;
      continue;
    }
    ++decoded;
    if (json)
      JsonCertificate(j, record, handle);
    else
      PrintCertificate(record);
  }
  // The loop has no early return, so this is reached however the certificates fared. It has to
  // follow the loop, since JsonCertificate still uses the handle.
  KRYNT_x509FreeContext(handle);
  j.EndArray().EndObject();
  if (json) {
    // A bundle with one good and one bad certificate prints the list, with the error as an entry.
    // Only when none decoded is the list dropped for the plain error document.
    if (decoded == 0 && first_error != 0)
      PrintJsonError(first_error, first_message);
    else
      j.Print();
  }
  return exit_code;
}

}  // namespace krynt::tool
