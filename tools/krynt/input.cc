// Reading the tool's input files: DER as it is, or the blocks of PEM text.
#include <string>
#include <string_view>
#include <vector>

#include "tools/krynt/base64.h"
#include "tools/krynt/der.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

const std::vector<std::string> kCertificateLabels = {"CERTIFICATE", "X509 CERTIFICATE"};
const std::vector<std::string> kCertificateListLabels = {"CERTIFICATE", "X509 CERTIFICATE", "PKCS7"};
const std::vector<std::string> kCrlLabels = {"X509 CRL"};
const std::vector<std::string> kRequestLabels = {"CERTIFICATE REQUEST", "NEW CERTIFICATE REQUEST"};
const std::vector<std::string> kAnyLabel = {};

namespace {

// A DER file starts with an element whose length fits the file: a SEQUENCE
// (every input of the verbs but a bare element for `asn1` is one) or an
// element whose identifier octet is not a text character; anything else is
// read as PEM text. Deciding on the first octets rather than on a search for
// "-----BEGIN " keeps a PEM block that sits inside a DER value from being
// taken for the file's content.
bool IsDer(const std::string &data) {
  const auto *p = reinterpret_cast<const unsigned char *>(data.data());
  if (data.size() < 2) return false;
  const bool text_octet = (p[0] >= 0x20 && p[0] < 0x7F) || (p[0] >= 0x09 && p[0] <= 0x0D);
  return (p[0] == 0x30 || !text_octet) && BerElementSize(p, data.size()) != 0;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The label of an encapsulation boundary line "-----BEGIN LABEL-----" (or
// END), or false when the line is not one.
bool BoundaryLabel(std::string_view line, std::string_view keyword, std::string *out_label) {
  line = TrimBlanks(line);
  const std::string start = "-----" + std::string(keyword) + " ";
  constexpr std::string_view kDashes = "-----";
  if (line.size() < start.size() + kDashes.size() || line.substr(0, start.size()) != start ||
      line.substr(line.size() - kDashes.size()) != kDashes)
    return false;
  *out_label = std::string(line.substr(start.size(), line.size() - start.size() - kDashes.size()));
  return true;
}

bool Wanted(const std::vector<std::string> &labels, const std::string &label) {
  if (labels.empty()) return true;
  for (const std::string &l : labels)
    if (l == label) return true;
  return false;
}

std::string LabelList(const std::vector<std::string> &labels) {
  std::string s;
  for (const std::string &l : labels) s += (s.empty() ? "" : " or ") + l;
  return s.empty() ? "PEM" : s;
}

// Walks the lines once. Text outside blocks and blocks with other labels are
// skipped; a BEGIN line without its END line (before the next BEGIN or the
// end of the file) is an error whatever its label, since the blocks after it
// could not be told apart from its body.
bool ReadPem(const std::string &data, const std::string &path, const std::vector<std::string> &labels,
             std::vector<Input> *out, std::string *out_error) {
  std::size_t blocks = 0;
  std::string label;  // of the open block
  std::string body;
  bool open = false;
  std::size_t line_no = 0, begin_line = 0;
  for (std::size_t at = 0; at < data.size();) {
    std::size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    const std::string_view line(data.data() + at, end - at);
    at = end + 1;
    ++line_no;
    std::string found;
    if (BoundaryLabel(line, "BEGIN", &found)) {
      if (open) break;  // reported below
      open = true;
      label = found;
      body.clear();
      begin_line = line_no;
      continue;
    }
    if (!open) continue;
    if (BoundaryLabel(line, "END", &found)) {
      if (found != label) break;
      open = false;
      ++blocks;
      if (!Wanted(labels, label)) continue;
      Input in;
      in.label = label;
      if (!DecodeBase64Strict(body, &in.der)) {
        *out_error = path + ": the " + label + " block at line " + std::to_string(begin_line) +
                     " is not sound Base64";
        return false;
      }
      if (in.der.empty()) {
        *out_error = path + ": the " + label + " block at line " + std::to_string(begin_line) + " is empty";
        return false;
      }
      out->push_back(std::move(in));
      continue;
    }
    body.append(line);
    body.push_back('\n');
  }
  if (open) {
    *out_error = path + ": the " + label + " block at line " + std::to_string(begin_line) +
                 " has no END line of its own";
    return false;
  }
  if (out->empty()) {
    *out_error = path + (blocks == 0 ? ": neither DER nor PEM text" : ": no " + LabelList(labels) + " block");
    return false;
  }
  return true;
}

}  // namespace

bool ReadInputs(const std::string &path, const std::vector<std::string> &labels, std::vector<Input> *out,
                std::string *out_error) {
  out->clear();
  std::vector<unsigned char> bytes;
  if (!ReadFileBytes(path, &bytes, out_error)) return false;
  std::string data(bytes.begin(), bytes.end());
  if (IsDer(data)) {
    out->push_back(Input{"", std::move(bytes)});
    return true;
  }
  return ReadPem(data, path == "-" ? "standard input" : path, labels, out, out_error);
}

bool ReadInput(const std::string &path, const std::vector<std::string> &labels, std::vector<unsigned char> *out,
               std::string *out_error) {
  std::vector<Input> inputs;
  if (!ReadInputs(path, labels, &inputs, out_error)) return false;
  if (inputs.size() != 1) {
    *out_error = path + " holds " + std::to_string(inputs.size()) + " " + LabelList(labels) +
                 " blocks; give a file with one";
    return false;
  }
  *out = std::move(inputs[0].der);
  return true;
}

}  // namespace krynt::tool
