/*
 * Probes a list of addresses on a detached thread, resolving each one and trying its results in
 * turn. The main thread holds the pointer to the run under way, while the run itself is shared
 * with its thread. One atomic state carries the stop request one way and the thread's end the
 * other, and whichever side writes it second frees the run. Stopping therefore does not wait for
 * the thread.
 */
#include "game_server_test.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* How long one connection may take. */
#define CONNECT_TIMEOUT_MS 3000

struct run {
  char** addresses;
  int count;
  HybridTestResult result;
  void* token;
  /* 0 while the thread works, 1 once a stop was asked for, 2 once the thread has ended. */
  atomic_int stopped;
};

/* The run under way; main thread only. */
static struct run* current = NULL;

/* "host:port" (an IPv6 host in brackets): whether a TCP connection opens in time. */
static int can_connect(const char* address, const atomic_int* stopped) {
  char host[256];
  const char* colon = strrchr(address, ':');
  /* The last colon splits host from port. No colon, an empty host or one over 255 bytes counts as
     a failed connection. */
  if (!colon || colon == address || (size_t)(colon - address) >= sizeof host) return 0;
  size_t length = (size_t)(colon - address);
  memcpy(host, address, length);
  host[length] = '\0';
  /* For "[::1]:80" the host is "[::1]", length 5: three bytes move down and the terminator lands
     at index 3, leaving "::1". */
  if (host[0] == '[' && length >= 2 && host[length - 1] == ']') {
    memmove(host, host + 1, length - 2);
    host[length - 2] = '\0';
  }
  struct addrinfo hints, *found = NULL;
  /* The zeroed family field lets the lookup return both IPv4 and IPv6 addresses. */
  memset(&hints, 0, sizeof hints);
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  if (getaddrinfo(host, colon + 1, &hints, &found) != 0) return 0;
  int ok = 0;
  for (struct addrinfo* a = found; a && !ok && !atomic_load(stopped); a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      ok = 1;
    } else if (errno == EINPROGRESS) {
      struct pollfd p = {fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof error;
      /* A socket also turns writable when its connection fails, so SO_ERROR decides. The wait
         applies per resolved address: two silent ones take up to 6000 ms. */
      if (poll(&p, 1, CONNECT_TIMEOUT_MS) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
          error == 0)
        ok = 1;
    }
    close(fd);
  }
  freeaddrinfo(found);
  return ok;
}

static void free_run(struct run* run) {
  for (int i = 0; i < run->count; ++i) free(run->addresses[i]);
  free(run->addresses);
  free(run);
}

static void* run_test(void* arg) {
  struct run* run = arg;
  for (int i = 0; i < run->count && !atomic_load(&run->stopped); ++i) {
    int ok = can_connect(run->addresses[i], &run->stopped);
    if (!atomic_load(&run->stopped)) run->result(run->token, i, ok);
  }
  /* A run that is still current is freed by whoever stops it; a stopped one frees itself. */
  if (atomic_exchange(&run->stopped, 2) != 0) free_run(run);
  return NULL;
}

void game_server_test_stop(void* user) {
  (void)user;
  if (!current) return;
  /* 0 -> 1: the thread still runs and frees the run when it sees the stop; 2: it has ended. */
  if (atomic_exchange(&current->stopped, 1) == 2) free_run(current);
  current = NULL;
}

void game_server_test_start(void* user, const char* const* texts, int count, HybridTestResult result,
                            void* token) {
  /* Stopping first means that a start which fails below leaves no run current. */
  game_server_test_stop(user);
  struct run* run = calloc(1, sizeof *run);
  if (!run) return;
  run->addresses = calloc((size_t)(count > 0 ? count : 1), sizeof(char*));
  if (!run->addresses) {
    free(run);
    return;
  }
  for (int i = 0; i < count; ++i) run->addresses[i] = strdup(texts[i] ? texts[i] : "");
  run->count = count;
  run->result = result;
  run->token = token;
  atomic_init(&run->stopped, 0);
  pthread_t thread;
  if (pthread_create(&thread, NULL, run_test, run) != 0) {
    free_run(run);
    return;
  }
  pthread_detach(thread);
  current = run;
}
