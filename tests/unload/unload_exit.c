/* A host that loads the library at run time, opens the provider through it,
 * unloads it again and then ends: the process must end normally, with the
 * output it had buffered on stdout written out.
 *
 * Usage: unload_exit PATH-TO-libkrynt.so.3
 * Each case runs in a child process (this program again, with the case's
 * name) whose stdout is a pipe, so stdout is fully buffered and nothing is
 * written before exit flushes it. The parent checks the child's exit status
 * and output. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <errno.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vexa/vxsx.h"

extern char **environ;

typedef int32_t (*initialize_fn)(const int32_t *);
typedef int32_t (*finalize_fn)(void);
typedef int32_t (*create_context_fn)(uint32_t, VEXA_HANDLE *);
typedef int32_t (*get_random_fn)(VEXA_HANDLE, unsigned char *, uint32_t);
typedef int32_t (*generate_fn)(VEXA_HANDLE, const VEXA_ALGORITHM *, const VEXA_ATTRIBUTE *, uint32_t,
                               unsigned char *, VEXA_HANDLE *, VEXA_HANDLE *, uint32_t);
typedef int32_t (*find_init_fn)(VEXA_HANDLE, const VEXA_ATTRIBUTE *, uint32_t);
typedef uint32_t (*version_fn)(void);

#define CHECK(cond)                                                              \
  do {                                                                           \
    if (!(cond)) {                                                               \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);   \
      return 1;                                                                  \
    }                                                                            \
  } while (0)

/* Loads the library, opens the provider through it and leaves a key pair, a
 * context and the storage-key search in it; closes the provider again when
 * `close_it` is set; unloads the library. */
static int load_use_unload(const char *library, int close_it) {
  void *lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) fprintf(stderr, "dlopen: %s\n", dlerror());
  CHECK(lib != NULL);
  /* The provider's calls are found through the library that depends on it. */
  version_fn version = (version_fn)dlsym(lib, "KRYNT_Version");
  initialize_fn initialize = (initialize_fn)dlsym(lib, "VXSX_Initialize");
  finalize_fn finalize = (finalize_fn)dlsym(lib, "VXSX_Finalize");
  create_context_fn create_context = (create_context_fn)dlsym(lib, "VXSX_CreateContext");
  get_random_fn get_random = (get_random_fn)dlsym(lib, "VXSX_GetRandom");
  generate_fn generate = (generate_fn)dlsym(lib, "VXSX_GenerateKeyPair");
  find_init_fn find_init = (find_init_fn)dlsym(lib, "VXSX_FindObjectsInit");
  CHECK(version != NULL && initialize != NULL && finalize != NULL && create_context != NULL && get_random != NULL &&
        generate != NULL && find_init != NULL);
  CHECK(version() == 0x00030100u);

  const int32_t pid = (int32_t)getpid();
  VEXA_HANDLE ctx = VEXA_NO_HANDLE, pub = VEXA_NO_HANDLE, priv = VEXA_NO_HANDLE;
  unsigned char random[32];
  CHECK(initialize(&pid) == VXSX_OK);
  CHECK(create_context(0, &ctx) == VXSX_OK);
  CHECK(get_random(ctx, random, sizeof random) == VXSX_OK);
  VEXA_ATTRIBUTE bits = {VEXA_ATTR_KEY_BITS, NULL, 0, 1024};
  CHECK(generate(ctx, NULL, &bits, 1, NULL, &pub, &priv, 0) == VXSX_OK);
  VEXA_ATTRIBUTE role = {VEXA_ATTR_KEY_ROLE, NULL, 0, VEXA_ROLE_KEY_STORAGE};
  CHECK(find_init(ctx, &role, 1) == VXSX_OK);
  if (close_it) CHECK(finalize() == VXSX_OK);
  CHECK(dlclose(lib) == 0);
  return 0;
}

struct unload_case {
  const char *name;
  int loads;    /* load, use and unload this many times */
  int close_it; /* close the provider before each unload */
};

static const struct unload_case kCases[] = {
    {"left-open", 1, 0},
    {"closed", 1, 1},
    {"reloaded-left-open", 2, 0},
    {"reloaded-closed", 2, 1},
};
#define CASE_COUNT (sizeof kCases / sizeof kCases[0])

static int run_child(const char *library, const struct unload_case *c) {
  for (int i = 0; i < c->loads; ++i)
    if (load_use_unload(library, c->close_it) != 0) return 1;
  /* Not flushed: exit writes it, if exit gets that far. */
  printf("unloaded: %s\n", c->name);
  return 0;
}

/* Runs one case in a child; 0 when it ended with status 0 and wrote exactly
 * its line. */
static int run_parent_case(const char *self, const char *library, const struct unload_case *c) {
  int fds[2];
  if (pipe(fds) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  char *argv[] = {(char *)"unload_exit", (char *)library, (char *)c->name, NULL};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self, &actions, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    fprintf(stderr, "%s: cannot start the child: %s\n", c->name, strerror(spawned));
    return 1;
  }
  char out[256];
  size_t got = 0;
  for (;;) {
    const ssize_t r = read(fds[0], out + got, sizeof out - 1 - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += (size_t)r;
    if (got == sizeof out - 1) break;
  }
  out[got] = '\0';
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  char expected[128];
  snprintf(expected, sizeof expected, "unloaded: %s\n", c->name);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (WIFSIGNALED(status))
      fprintf(stderr, "%s: child died of signal %d\n", c->name, WTERMSIG(status));
    else
      fprintf(stderr, "%s: child exited with %d\n", c->name, WEXITSTATUS(status));
    return 1;
  }
  if (strcmp(out, expected) != 0) {
    fprintf(stderr, "%s: child wrote \"%s\"\n", c->name, out);
    return 1;
  }
  printf("%s: ok\n", c->name);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 2) {
    int failures = 0;
    /* The storage key is never made: the provider looks in an empty
     * directory of the parent's and finds none. */
    char keydir[] = "/tmp/krynt-unload-XXXXXX";
    CHECK(mkdtemp(keydir) != NULL);
    setenv("KRYNT_VXS_KEYDIR", keydir, 1);
    setenv("KRYNT_VXS_KEY_CREATE", "0", 1);
    for (size_t i = 0; i < CASE_COUNT; ++i) failures += run_parent_case("/proc/self/exe", argv[1], &kCases[i]);
    if (rmdir(keydir) != 0) {
      fprintf(stderr, "the key directory is not empty: %s\n", keydir);
      ++failures;
    }
    printf("%d of %d cases failed\n", failures, (int)CASE_COUNT);
    return failures == 0 ? 0 : 1;
  }
  if (argc == 3) {
    for (size_t i = 0; i < CASE_COUNT; ++i)
      if (strcmp(argv[2], kCases[i].name) == 0) return run_child(argv[1], &kCases[i]);
  }
  fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
  return 2;
}
