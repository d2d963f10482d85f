#include "src/java/alt_names.h"

#include <cstdlib>
#include <cstring>

#include "krynt_errors.h"
#include "src/java/ip_address.h"
#include "src/java/java_objects.h"

namespace krynt::jni {

namespace {

bool IsText(uint16_t type) {
  return type == KRYN_ALTNAME_RFC822 || type == KRYN_ALTNAME_DNS || type == KRYN_ALTNAME_DIRECTORY ||
         type == KRYN_ALTNAME_URI;
}

// `length` bytes of high-byte-first units into host-order units, in place.
// An odd last byte is dropped, so the text always ends within the two zero
// bytes that follow it.
void ToHostUnits(unsigned char *bytes, std::size_t length) {
  for (std::size_t i = 0; i + 1 < length; i += 2) {
    const unicode unit = static_cast<unicode>((bytes[i] << 8) | bytes[i + 1]);
    std::memcpy(bytes + i, &unit, sizeof unit);
  }
  if (length % 2 != 0) bytes[length - 1] = 0;
}

// Releases the values of the first `count` entries and the entries.
void FreeEntries(KRYN_ExtAltName *entries, std::size_t count) {
  if (entries == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) std::free(entries[i].value);
  std::free(entries);
}

// One name object into an entry. `*ended` is set for a name of length 0 or
// less, which ends the conversion.
int32_t ConvertName(JNIEnv *env, jobject name, KRYN_ExtAltName *entry, bool *ended) {
  if (name == nullptr) return KRYN_E_BAD_PARAMETER;
  int16_t type = 0, length = 0;
  int32_t rc = GetShort(env, name, "getType", &type);
  if (rc == 0) rc = GetShort(env, name, "getLength", &length);
  if (rc != 0) return rc;
  entry->type = static_cast<uint16_t>(type);
  if (length < 1) {
    *ended = true;
    return 0;
  }
  jobject bytes = nullptr;
  rc = GetObject(env, name, "getValue", "()[B", &bytes);
  if (rc != 0) return rc;
  LocalRef array(env, bytes);
  unsigned char *copy = nullptr;
  rc = CopyLeadingBytes(env, static_cast<jbyteArray>(array.get()), length, 2, &copy);
  if (rc != 0) return rc;
  const std::size_t n = static_cast<std::size_t>(length);
  if (IsText(entry->type)) {
    ToHostUnits(copy, n);
    entry->length = static_cast<uint16_t>(n + 2);
    entry->value = copy;
  } else if (entry->type == KRYN_ALTNAME_IP) {
    unsigned char *address = nullptr;
    rc = ParseIPAddress(copy, n, &entry->length, &address);
    std::free(copy);
    entry->value = address;
  } else {
    // The encoder writes exactly `length` bytes: the zero padding after the
    // name's own bytes is not part of it.
    entry->length = static_cast<uint16_t>(n);
    entry->value = copy;
  }
  return rc;
}

}  // namespace

int32_t ProcessAltNames(JNIEnv *env, jobject list, KRYN_ExtAltNames **result) {
  if (env == nullptr || result == nullptr) return KRYN_E_BAD_PARAMETER;
  *result = nullptr;
  if (list == nullptr) return 0;
  auto *record = static_cast<KRYN_ExtAltNames *>(std::calloc(1, sizeof(KRYN_ExtAltNames)));
  if (record == nullptr) return KRYN_E_NO_MEMORY;
  *result = record;
  int32_t flags = 0, count = 0;
  jmethodID get_name;
  int32_t rc = GetInt(env, list, "getFlags", &flags);
  if (rc == 0) rc = GetInt(env, list, "getNumberOfNames", &count);
  if (rc == 0) rc = FindMethod(env, list, "getAltName", "(I)L" KRYNT_JNI_PACKAGE "KRYN_AltName;", &get_name);
  if (rc != 0) return rc;
  record->flags = flags;
  if (count <= 0) return 0;
  if (count > UINT16_MAX) return KRYN_E_BAD_PARAMETER;  // the record counts in 16 bits
  auto *entries = static_cast<KRYN_ExtAltName *>(std::calloc(static_cast<std::size_t>(count), sizeof(KRYN_ExtAltName)));
  if (entries == nullptr) return KRYN_E_NO_MEMORY;
  // Attached at once, so that a failure part-way leaves everything to FreeAltNames.
  record->names = entries;
  record->count = static_cast<uint16_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    jobject name = nullptr;
    rc = CallObjectAt(env, list, get_name, i, &name);
    if (rc != 0) return rc;
    LocalRef held(env, name);
    bool ended = false;
    rc = ConvertName(env, held.get(), &entries[i], &ended);
    // A failed address is never left behind as an empty name: it fails the whole list.
    if (rc != 0) return rc;
    if (ended) {
      FreeEntries(entries, static_cast<std::size_t>(count));
      record->names = nullptr;
      record->count = 0;
      record->flags = 1;
      return 0;
    }
  }
  return 0;
}

void FreeAltNames(KRYN_ExtAltNames *names) {
  if (names == nullptr) return;
  FreeEntries(names->names, names->count);
  std::free(names);
}

}  // namespace krynt::jni
