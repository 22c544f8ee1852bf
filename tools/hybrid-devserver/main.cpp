// hybrid-devserver: parses the options, runs the server until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "DevServer.h"
#include "DevServerOptions.h"

// Exit status 2 means the options were rejected, 1 that the server or the CA set-up threw, and 0 a
// normal end, including a stop by signal.
int main(int argc, char** argv) {
  using namespace hybrid_devserver;
  DevServerOptions options;
  try {
    options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hybrid-devserver: %s\n", error.what());
    return 2;
  }
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  try {
    if (options.print_ca) {
      // Log lines go to stderr here, so that stdout carries nothing but the certificate path and a
      // script can capture it.
      CertificateStore store(options.state_dir, [](const std::string& line) { std::cerr << line << '\n'; });
      store.EnsureCa();
      std::cout << store.CaCertPath().string() << '\n';
      return 0;
    }
    // Block the stop signals before any thread starts, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    DevServer server(std::move(options), [](const std::string& line) { std::cout << line << std::endl; });
    server.Start();
    int received = 0;
    // The main thread waits here; the mask set above is inherited by threads created later, so the
    // signal stays pending until this call takes it.
    sigwait(&stopSignals, &received);
    std::cout << "stopping (signal " << received << ")" << std::endl;
    server.Stop();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hybrid-devserver: %s\n", error.what());
    return 1;
  }
}
