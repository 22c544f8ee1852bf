/* The demo's game-server test (NetTestHelper.StartRPCNetTest / StopRPCNetTest): a TCP connection
 * to every "host:port" address, one after the other, on a thread of the test's own; each result
 * goes to the base's result function from that thread. A new start or a stop ends the test under
 * way (it reports nothing more). */
#ifndef DEMO_GAME_SERVER_TEST_H
#define DEMO_GAME_SERVER_TEST_H

#include "player/code/ScriptEntryAbi.h"

void game_server_test_start(void* user, const char* const* texts, int count, HybridTestResult result,
                            void* token);
void game_server_test_stop(void* user);

#endif
