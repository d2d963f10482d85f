// DPEM: a list of security objects (certificates, requests, CRLs, PKCS#7
// data, wrapped and private keys) kept as one growing PEM text: for each
// element a BEGIN line naming its label, the Base64 of its bytes in lines of
// 64 characters, and the matching END line, every line ended by a line feed.
//
// The text and the work buffer (where a decoded element handed to a caller
// lives) may hold wrapped or clear keys: both are zeroed before they are
// released or replaced by a larger one, and a decoded element is
// overwritten or zeroed by the next look-up. Everything past the text
// length, and past the decoded element in the work buffer, is zero. A decoded element stays valid until the next look-up or addition on
// the object. One object is used by one thread at a time; the file members
// keep no process-wide state and never change the process's umask, so
// objects may read and write files from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "krynt_base.h"
#include "krynt_cache.h"  // element types, KRYN_PEM_RAW and the file flags

class DPEM {
 public:
  DPEM() = default;
  ~DPEM();
  DPEM(const DPEM &) = delete;
  DPEM &operator=(const DPEM &) = delete;

  // Adds PEM text (every block copied verbatim, whatever `type` says; 0
  // when the last block reaches the end of the input, else the result of
  // the look-up that found no further block), a DER certificate or PKCS#7
  // bundle (a bundle's certificates in issuer order as type 1, the highest
  // as type 3), or other DER bytes as one element of `type`.
  int32_t addElement(uint32_t type, const unsigned char *data, uint32_t length);
  // Appends one element of `type` (1 to 8) made from `data`.
  int32_t encodeAndAdd(uint32_t type, const unsigned char *data, uint32_t length);
  // The element at 0-based `index` of the object's text; `flags` may be null.
  int32_t elementInfo(uint32_t index, uint32_t *type, const unsigned char **data, uint32_t *length,
                      const uint32_t *flags);
  // The look-up over any text. A body that is not clean Base64 is refused
  // with KRYN_E_DECODE rather than decoded into other bytes.
  int32_t parsePEM(uint32_t index, const unsigned char *text, uint32_t textLength, uint32_t *type,
                   const unsigned char **data, uint32_t *length, const uint32_t *flags);
  // Where a block of a text lies: offsets into the text; `end` is 0 for a
  // block without an END line of its own, `begin` the text's length past the last block.
  struct PemPlace {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t label = 0;
    std::size_t label_length = 0;
    uint32_t type = 0;
  };
  // parsePEM (without flags) that also tells where the block lies; the
  // place is set whenever a BEGIN line was found, even when the block fails.
  int32_t parsePEMBlock(uint32_t index, const unsigned char *text, uint32_t textLength, PemPlace *place,
                        uint32_t *type, const unsigned char **data, uint32_t *length);
  // The number of elements ("BEGIN " markers) of the object's text; a
  // malformed one is counted too (its look-up fails, the others' do not).
  uint32_t elementCount() { return static_cast<uint32_t>(Index().size()); }
  // Whether `n` bytes at `p` overlap the text or the work buffer, which the
  // next look-up or addition reuses or moves.
  bool holds(const void *p, std::size_t n) const;
  // Empties the list; the buffers stay allocated and are zeroed.
  void clearAllElements();

  // Stores the text in a PEM file (see store/pem_file_name.h for the name
  // rules). A file is replaced whole: written beside its final name and
  // renamed, created for the owner alone.
  int32_t write(uint32_t flags, const unicode *name, const char *path);
  // Replaces the content by a file's; `count` (may be null) receives the
  // number of "BEGIN " in the file. A failed read leaves the content as it was.
  int32_t read(uint32_t flags, const unicode *name, const char *path, uint32_t *count);

  const unsigned char *text() const { return mText; }
  uint32_t textLength() const { return mTextLength; }

 private:
  // Where one element lies in a text.
  struct Element {
    std::size_t begin = 0;       // first dash of the BEGIN line
    std::size_t end = 0;         // one past the element's last line break
    std::size_t label = 0;       // first byte after "BEGIN "
    std::size_t label_end = 0;   // the label line's line feed
    std::size_t body_end = 0;    // the END line's first dash
    bool own_end = false;        // the END line is the block's: same label, no BEGIN line before it
  };
  // Finds the element whose "BEGIN " is at `at`.
  static int32_t Locate(const unsigned char *text, std::size_t length, std::size_t at, Element *out);
  // Decodes and hands out a located element.
  int32_t Deliver(const unsigned char *text, const Element &e, uint32_t *type, const unsigned char **data,
                  uint32_t *length, const uint32_t *flags);
  // Makes room for `more` bytes after the text.
  int32_t Reserve(std::size_t more);
  int32_t EnsureWork(std::size_t needed);
  int32_t AppendRaw(const unsigned char *p, std::size_t n);
  void Changed() { mIndexValid = false; }
  // Offsets of every "BEGIN " of the object's text, so that the i-th
  // element is reached without a scan from the start.
  const std::vector<std::size_t> &Index();

  unsigned char *mText = nullptr;
  uint32_t mTextCapacity = 0;
  uint32_t mTextLength = 0;
  unsigned char *mWork = nullptr;
  uint32_t mWorkCapacity = 0;
  std::size_t mWorkUsed = 0;  // the work buffer's bytes that may be nonzero (the last decoded element)
  std::vector<std::size_t> mIndex;
  bool mIndexValid = false;
};

// Copies a unicode string unchanged (no case is changed) and returns `dst`.
unicode *uni2upr(unicode *dst, const unicode *src);
