// Every C example of README.md is a complete program: each ```c block is
// compiled here as it stands, as an application would (C99, the public
// headers, linked to the shared library, warnings as errors), and run; it
// must exit with 0. A wrong or stale example fails the suite.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace krynt::test {
namespace {

const std::string kSourceDir = KRYNT_TEST_DATA "/../..";

// Instrumented builds link instrumented programs: the shared library needs
// the same sanitizer runtime first in line.
#if defined(__SANITIZE_ADDRESS__)
const char *const kSanitizer = " -fsanitize=address,undefined";
#elif defined(__SANITIZE_THREAD__)
const char *const kSanitizer = " -fsanitize=thread";
#else
const char *const kSanitizer = "";
#endif

struct Example {
  int first_line = 0;
  std::string code;
};

// The ```c blocks of a Markdown text, in order.
std::vector<Example> CBlocks(const std::string &markdown) {
  std::vector<Example> out;
  std::istringstream in(markdown);
  std::string line;
  bool inside = false;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!inside && line == "```c") {
      inside = true;
      out.push_back({number + 1, ""});
    } else if (inside && line.rfind("```", 0) == 0) {
      inside = false;
    } else if (inside) {
      out.back().code += line + "\n";
    }
  }
  EXPECT_FALSE(inside) << "unterminated code block";
  return out;
}

std::string Slurp(const std::string &path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReadmeExamples, EveryCExampleCompilesAndRuns) {
  const std::string readme = Slurp(kSourceDir + "/README.md");
  ASSERT_FALSE(readme.empty());
  const std::vector<Example> examples = CBlocks(readme);
  ASSERT_FALSE(examples.empty()) << "README.md has no C example";

  char dir_template[] = "/tmp/krynt_readme_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  for (std::size_t i = 0; i < examples.size(); ++i) {
    SCOPED_TRACE("README.md line " + std::to_string(examples[i].first_line));
    const std::string source = dir + "/example" + std::to_string(i) + ".c";
    const std::string program = dir + "/example" + std::to_string(i);
    std::ofstream(source) << "#line " << examples[i].first_line << " \"README.md\"\n" << examples[i].code;
    std::string output;
    const std::string compile = std::string("cc -std=c99 -Wall -Wextra -Werror") + kSanitizer + " -I" + kSourceDir +
                                "/inc " + source + " -o " + program + " -L" KRYNT_BINARY_DIR " -lkrynt -Wl,-rpath," +
                                KRYNT_BINARY_DIR " 2>&1";
    ASSERT_EQ(krynt::test::Run(compile, &output), 0) << compile << "\n" << output;
    EXPECT_EQ(krynt::test::Run(program + " 2>&1", &output), 0) << output;
    std::remove(source.c_str());
    std::remove(program.c_str());
  }
  EXPECT_EQ(rmdir(dir.c_str()), 0);
}

}  // namespace
}  // namespace krynt::test
