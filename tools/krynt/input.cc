// Reading the tool's input files: DER as it is, or the blocks of PEM text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "krynt_cache.h"
#include "krynt_errors.h"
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
bool IsDer(const std::vector<unsigned char> &data) {
  const unsigned char *p = data.data();
  if (data.size() < 2) return false;
  const bool text_octet = (p[0] >= 0x20 && p[0] < 0x7F) || (p[0] >= 0x09 && p[0] <= 0x0D);
  return (p[0] == 0x30 || !text_octet) && BerElementSize(p, data.size()) != 0;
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

// Reads the blocks through the library's PEM reader (the key cache's own),
// each look-up starting after the block before, so a bundle is read in one
// pass. Blocks with other labels are skipped unread; a BEGIN line without
// its END line (one of its label, before the next BEGIN line) is an error
// whatever its label, since the blocks after it could not be told apart
// from its body.
//
// Each block's DER is shorter than its text, so it is moved into `data`
// over the text already read: a file of one block ends as its DER in the
// file's own buffer, and the reading holds the text and one block's DER at
// most, never a third copy.
bool ReadPem(std::vector<unsigned char> &data, const std::string &path, const std::vector<std::string> &labels,
             std::vector<Input> *out, std::string *out_error) {
  if (data.size() > UINT32_MAX) {
    *out_error = path + ": too large to read";
    return false;
  }
  uint32_t cache = 0;
  if (const int32_t rc = KRYNT_CacheCreateContext(&cache); rc != 0) {
    *out_error = path + ": cannot read PEM text (" + std::to_string(rc) + ")";
    return false;
  }
  struct Release {
    uint32_t handle;
    void Now() {
      if (handle != 0) KRYNT_CacheFreeContext(handle);
      handle = 0;
    }
    ~Release() { Now(); }
  } release{cache};
  struct Block {
    std::string label;
    std::size_t offset, length;  // of its DER in `data`
  };
  std::vector<Block> found;
  std::size_t written = 0;  // DER moved to the front of `data` so far
  const auto text = reinterpret_cast<const char *>(data.data());
  std::size_t blocks = 0;
  std::size_t at = 0;       // where the next look-up starts
  std::size_t line_no = 1;  // of the text at `at`
  for (;;) {
    KRYNT_PemBlockInfo info{};
    info.size = sizeof info;
    const int32_t rc = KRYNT_CachePemBlockInfo(cache, data.data() + at, static_cast<uint32_t>(data.size() - at),
                                               0, &info);
    if (rc == KRYN_E_NOT_FOUND && info.blockOffset == data.size() - at) break;
    const std::string label(text + at + info.labelOffset, info.labelLength);
    for (std::size_t i = at; i < at + info.blockOffset; ++i) line_no += text[i] == '\n' ? 1 : 0;
    const std::string where = path + ": the " + label + " block at line " + std::to_string(line_no);
    if (rc == KRYN_E_NOT_FOUND || (rc == KRYN_E_DECODE && info.blockLength == 0)) {
      *out_error = where + " has no END line of its own";
      return false;
    }
    if (rc != 0 && rc != KRYN_E_DECODE) {
      *out_error = where + " cannot be read (" + std::to_string(rc) + ")";
      return false;
    }
    ++blocks;
    const std::size_t next = at + info.blockOffset + info.blockLength;
    for (std::size_t i = at + info.blockOffset; i < next; ++i) line_no += text[i] == '\n' ? 1 : 0;
    at = next;
    if (!Wanted(labels, label)) continue;
    if (rc == KRYN_E_DECODE) {
      *out_error = where + " is not sound Base64";
      return false;
    }
    if (info.derLength == 0) {
      *out_error = where + " is empty";
      return false;
    }
    // The block's text begins at or after `written` and is longer than its
    // DER: the move never reaches text still to be read.
    std::memmove(data.data() + written, info.der, info.derLength);
    found.push_back(Block{label, written, info.derLength});
    written += info.derLength;
  }
  release.Now();  // the reader's copy of the last block
  if (found.empty()) {
    *out_error = path + (blocks == 0 ? ": neither DER nor PEM text" : ": no " + LabelList(labels) + " block");
    return false;
  }
  if (found.size() == 1) {
    data.resize(found[0].length);  // in place: the buffer is not copied
    out->push_back(Input{found[0].label, std::move(data)});
    return true;
  }
  for (const Block &b : found)
    out->push_back(Input{b.label, std::vector<unsigned char>(data.begin() + b.offset, data.begin() + b.offset + b.length)});
  return true;
}

}  // namespace

bool ReadInputs(const std::string &path, const std::vector<std::string> &labels, std::vector<Input> *out,
                std::string *out_error) {
  out->clear();
  std::vector<unsigned char> bytes;
  if (!ReadFileBytes(path, &bytes, out_error)) return false;
  if (IsDer(bytes)) {
    out->push_back(Input{"", std::move(bytes)});
    return true;
  }
  return ReadPem(bytes, path == "-" ? "standard input" : path, labels, out, out_error);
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
