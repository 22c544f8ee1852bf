/*
 * Keeps the latest settings in members and queues each answer on the main thread instead of
 * calling the handler directly. Order matters: the initialised handler has to be set before
 * Initialize, and the user record before the FAQ request that is meant to carry it.
 */
#include "bridge/sdk/DesktopSupportSdk.h"

#include "data/util/Format.h"
#include "data/util/Logger.h"
#include "player/Engine.h"

namespace {

// The SDK answers after the call, in a later frame, as the real one does.
void AnswerNextFrame(std::function<void()> answer) {
  player::Engine::Current().MainThread().Post(std::move(answer));
}

}  // namespace

void DesktopSupportSdk::SetOnInitializedCallback(std::function<void()> handler) {
  _onInitialized = std::move(handler);
}

void DesktopSupportSdk::Initialize(const InitConfig& config) {
  ++_initializations;
  _language = config.language;
  // The tenant's keys stay out of the line.
  Logger::Log(OrvelHot::Format("support: initialise (language {0})", config.language));
  // The handler is copied now, so replacing it later does not change this answer, and the queued
  // task does not refer to this object.
  AnswerNextFrame([handler = _onInitialized] {
    if (handler) handler();
  });
}

void DesktopSupportSdk::UpdateUserInfo(const UserConfig& user) {
  _user = user;
}

void DesktopSupportSdk::ShowAllFaqSections(const FaqConfig& config) {
  // Both parts are copies, so a later UpdateUserInfo leaves recorded requests unchanged.
  _requests.push_back({_user, config});
  Logger::Log(OrvelHot::Format(
      "support: FAQ screen for uid \"{0}\" (conversation moment {1}, intent {2}, human support button {3}, "
      "CRM sync {4})",
      _user.userId, config.conversationMoment, config.conversationIntent,
      config.alwaysShowHumanSupportButtonInBotPage, _user.syncCrmUserInfo));
}

void DesktopSupportSdk::UpdateSDKLanguage(const std::string& language) {
  _language = language;
}

void DesktopSupportSdk::StartUnreadMessageCountPolling(std::function<void(int)> handler) {
  AnswerNextFrame([handler = std::move(handler)] {
    if (handler) handler(0);
  });
}
