#include "core/fetch/dn_convert.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/frame/trace.h"
#include "core/names/attribute_table.h"
#include "core/names/encoder.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace {

using krynt::names::NameOID;

// Identifier element standing for a type written as OID{...}: only its
// presence matters here.
constexpr unsigned char kNumericType[] = {0x06, 0x01, 0x00};

bool IsDigit(unicode u) { return u >= '0' && u <= '9'; }

// "OID{2 5 4 99}=" as the decoder writes a type it has no token for; `n`
// units, the "=" included.
bool IsNumericToken(const unicode *t, std::size_t n) {
  if (n < 7 || (t[0] | 0x20) != 'o' || (t[1] | 0x20) != 'i' || (t[2] | 0x20) != 'd' || t[3] != '{' ||
      t[n - 2] != '}' || t[n - 1] != '=')
    return false;
  bool digit_seen = false;
  for (std::size_t i = 4; i < n - 2; ++i) {
    if (IsDigit(t[i])) {
      digit_seen = true;
    } else if (t[i] != ' ') {
      return false;
    }
  }
  return digit_seen;
}

// The typed-name recogniser without trace lines: the table's tokens and the
// numeric form.
int32_t RecogniseQuietly(const unicode *text, NameOID *out, bool /*quiet*/) {
  if (text == nullptr || text[0] != '.') return KRYN_E_BAD_NAME;
  constexpr std::size_t kLongestNumeric = 128;
  std::size_t n = 1;
  while (text[n] != 0 && text[n] != '=') {
    if (n > kLongestNumeric) return KRYN_E_BAD_NAME;
    ++n;
  }
  if (text[n] != '=') return KRYN_E_BAD_NAME;
  // Type names are matched and written as ASCII only: a unit outside it
  // (a fullwidth letter that case folding would take for an ASCII one)
  // refuses the name.
  for (std::size_t i = 1; i < n; ++i)
    if (text[i] < 0x20 || text[i] > 0x7E) return KRYN_E_BAD_NAME;
  const std::size_t token_units = n;  // after the dot, "=" included
  if (const auto *type = krynt::names::FindAttributeByToken(text + 1, token_units); type != nullptr) {
    out->oid = type->oid;
    out->oid_len = type->oid_len;
  } else if (IsNumericToken(text + 1, token_units)) {
    out->oid = kNumericType;
    out->oid_len = sizeof kNumericType;
  } else {
    return KRYN_E_BAD_NAME;
  }
  out->units = token_units + 1;
  return 0;
}

constexpr krynt::names::EncoderDialect kQuietDialect{RecogniseQuietly, false};

bool TokenIs(const std::u16string &token, const char *ascii) {
  if (token.size() != std::strlen(ascii)) return false;
  for (std::size_t i = 0; i < token.size(); ++i)
    if (MonoCase(token[i]) != MonoCase(static_cast<unicode>(ascii[i]))) return false;
  return true;
}

// The LDAP attribute description of a token (without its "=").
std::string LDAPType(const std::u16string &token) {
  if (TokenIs(token, "S")) return "ST";
  if (TokenIs(token, "E") || TokenIs(token, "EM")) return "email";
  if (TokenIs(token, "T")) return "2.16.840.1.246813.1.1.4.1.181";
  if (TokenIs(token, "uniqueID")) return "uid";
  std::string out;
  if (token.size() > 4 && token[3] == '{') {  // OID{2 5 4 99}: the arcs joined by dots
    bool in_arc = false;
    for (std::size_t i = 4; i + 1 < token.size(); ++i) {
      if (IsDigit(token[i])) {
        if (!in_arc && !out.empty()) out += '.';
        out += static_cast<char>(token[i]);
        in_arc = true;
      } else {
        in_arc = false;
      }
    }
    return out;
  }
  for (unicode u : token) out += static_cast<char>(u);  // ASCII: RecogniseQuietly refused any other unit
  return out;
}

void AppendEscaped(const std::string &value, std::string *out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c == 0x7F) {
      *out += '\\';
      *out += kHex[c >> 4];
      *out += kHex[c & 15];
      continue;
    }
    const bool special = std::strchr(",+\"\\<>;=", c) != nullptr;
    const bool edge = (i == 0 && (c == ' ' || c == '#')) || (i + 1 == value.size() && c == ' ');
    if (special || edge) *out += '\\';
    *out += static_cast<char>(c);
  }
}

// One parsed component: where it starts in the text, how many units it uses,
// its token (without "=") and its value.
struct Component {
  std::size_t start;
  std::size_t used;
  std::u16string token;
  std::u16string value;
};

// Splits `text` (starting with a dot) into its components.
int32_t Split(const unicode *text, std::vector<Component> *out) {
  std::vector<unicode> value(krynt::names::kValueUnits);
  std::size_t pos = 0;
  while (text[pos] != 0) {
    NameOID type;
    std::size_t value_len = 0;
    std::size_t used = 0;
    const int32_t rc = krynt::names::ReadNameComponent(kQuietDialect, text + pos, value.data(), &type, &value_len,
                                                       &used);
    if (rc != 0 || used == 0) return KRYN_E_BAD_NAME;
    Component c;
    c.start = pos;
    c.used = used;
    // A backslash left unpaired at the very end is dropped by the syntax; it
    // must not travel with its component, where it would escape the dot
    // that follows.
    if (text[pos + used] == 0) {
      std::size_t trailing = 0;
      while (trailing < used && text[pos + used - 1 - trailing] == '\\') ++trailing;
      if (trailing % 2 == 1) --c.used;
    }
    c.token.assign(reinterpret_cast<const char16_t *>(text + pos + 1), type.units - 2);
    c.value.assign(reinterpret_cast<const char16_t *>(value.data()), value_len);
    out->push_back(std::move(c));
    pos += used;
  }
  return 0;
}

// The name with a leading dot, as the typed-name reader expects it.
std::vector<unicode> Dotted(const unicode *name) {
  std::vector<unicode> text;
  const std::size_t len = SEC_unilen(name);
  text.reserve(len + 2);
  if (name[0] != '.') text.push_back('.');
  text.insert(text.end(), name, name + len);
  text.push_back(0);
  return text;
}

// The UTF-8 of a component's text; false for a surrogate unit that is not
// half of a pair, which has no UTF-8 form.
bool ToUTF8(const std::u16string &s, std::string *out) {
  const auto *units = reinterpret_cast<const unicode *>(s.data());
  std::size_t need = 0;
  if (krynt::text::UnitsToUtf8(units, s.size(), nullptr, 0, &need) != 0) return false;
  out->assign(need, '\0');
  return krynt::text::UnitsToUtf8(units, s.size(), reinterpret_cast<unsigned char *>(out->data()), need, &need) == 0;
}

}  // namespace

int32_t convertX509NameToLDAP(const unicode *name, std::string *out_dn) {
  if (name == nullptr || out_dn == nullptr || name[0] == 0) return KRYN_E_BAD_NAME;
  try {
    std::vector<Component> parts;
    if (Split(Dotted(name).data(), &parts) != 0 || parts.empty()) return KRYN_E_BAD_NAME;
    std::string dn;
    for (const Component &c : parts) {
      if (!dn.empty()) dn += ',';
      dn += LDAPType(c.token);
      dn += '=';
      std::string value;
      if (!ToUTF8(c.value, &value)) return KRYN_E_BAD_NAME;
      AppendEscaped(value, &dn);
    }
    *out_dn = std::move(dn);
    return 0;
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  }
}

int32_t reverseX509Name(unicode *name) {
  if (name == nullptr || name[0] == 0) return -1;
  KTRACE_U("Entering reverseX509Name  %s\n", name);
  try {
    const std::vector<unicode> text = Dotted(name);
    std::vector<Component> parts;
    if (Split(text.data(), &parts) != 0) return -1;
    // Each component's text keeps its own escapes; only the order changes.
    std::vector<unicode> reversed;
    reversed.reserve(text.size());
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
      reversed.insert(reversed.end(), text.begin() + static_cast<std::ptrdiff_t>(it->start),
                      text.begin() + static_cast<std::ptrdiff_t>(it->start + it->used));
    // The reversed text is never longer than the name (it may lose a
    // dangling backslash).
    const std::size_t skip = name[0] != '.' ? 1 : 0;
    std::memcpy(name, reversed.data() + skip, (reversed.size() - skip) * sizeof(unicode));
    name[reversed.size() - skip] = 0;
  } catch (const std::bad_alloc &) {
    return -1;
  }
  KTRACE_U("Exiting reverseX509Name  %s\n", name);
  return 0;
}

bool BuildLDAPURL(const char *server, const std::string &dn, std::string *out_url) {
  if (server == nullptr || server[0] == 0) return false;
  for (const char *p = server; *p != 0; ++p) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::strchr(".-_:[]", c) != nullptr;
    if (!ok) return false;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "LDAP://";
  url += server;
  url += '/';
  for (const char ch : dn) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       (c != 0 && std::strchr("-._~=,", c) != nullptr);
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  *out_url = std::move(url);
  return true;
}
