#include "core/store/pem_labels.h"

namespace krynt::store {

namespace {

constexpr std::string_view kWritten[] = {
    "CERTIFICATE", "CERTIFICATE REQUEST", "TRUSTED CERTIFICATE", "X509 CRL",
    "PKCS7",       "WRAPPED KEY",         "TERISA KEY FILE",     "RSA PRIVATE KEY",
};

struct Recognised {
  std::string_view label;
  uint32_t type;
};

// Tested in this order: "CERTIFICATE REQUEST" must win over its prefix
// "CERTIFICATE".
constexpr Recognised kRecognised[] = {
    {"CERTIFICATE REQUEST", 2}, {"CERTIFICATE", 1}, {"X509 CERTIFICATE", 1}, {"NEW CERTIFICATE REQUEST", 2},
    {"WRAPPED KEY", 6},         {"TRUSTED CERTIFICATE", 3}, {"PKCS7", 5},    {"X509 CRL", 4},
    {"TERISA KEY FILE", 7},     {"RSA PRIVATE KEY", 8},
};

}  // namespace

std::string_view LabelOfType(uint32_t type) {
  if (type < kFirstElementType || type > kLastElementType) return {};
  return kWritten[type - 1];
}

uint32_t TypeOfLabel(std::string_view label_line) {
  for (const Recognised &r : kRecognised) {
    if (label_line.substr(0, r.label.size()) != r.label) continue;
    // "CERTIFICATE" must not claim "CERTIFICATEX": the label ends at the
    // closing dashes or the line's end.
    const std::string_view rest = label_line.substr(r.label.size());
    if (rest.empty() || rest.front() == '-' || rest.front() == '\r') return r.type;
  }
  return 0;
}

}  // namespace krynt::store
