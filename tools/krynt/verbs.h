// The krynt command-line tool: one function per verb.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace krynt::tool {

using Args = std::vector<std::string>;

struct Verb {
  const char *name;
  const char *usage;
  const char *summary;
  int (*run)(const Args &args);
};

// All verbs, in the order `krynt help` lists them.
const std::vector<Verb> &Verbs();

int RunVersion(const Args &args);
int RunDemo(const Args &args);
int RunAsn1(const Args &args);
int RunX509(const Args &args);
int RunReq(const Args &args);
int RunCrl(const Args &args);
int RunList(const Args &args);
int RunCreate(const Args &args);
int RunSign(const Args &args);
int RunSignData(const Args &args);
int RunConvert(const Args &args);

// Prints the element tree of DER bytes; false when they are malformed.
bool DumpDer(const unsigned char *der, std::size_t len);

// Reads a file; when it holds PEM text, returns the first block's DER.
bool ReadInput(const std::string &path, std::vector<unsigned char> *out, std::string *out_error);

}  // namespace krynt::tool
