#pragma once
// A purchase order as the script layer fills it for a store channel, and the channel interface
// the script layer implements. Plain data; main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct Bill {
  std::int64_t userId = 0;
  int gid = 0;
  int mojo = 0;
  double price = 0;
  std::string OrderId;
  std::string ProductId;
  std::string ProductName;
  std::string ExtData;
  std::string partnerId;
  std::string prepayId;
  std::string nonceStr;
  std::string timeStamp;
  std::string sign;
  int subscription = 0;

  // "userId:gid:OrderId:price"; the price in its shortest round-trip form with "." as the
  // decimal point whatever the locale ("9.99", "5", "0.1").
  std::string ToString() const;
};

class IPay {
 public:
  virtual ~IPay() = default;
  virtual void InitializePayment(const std::string& notifyClass, const std::string& notifyMethod) = 0;
  virtual void GetChannelProducts(const std::vector<std::string>& productIds) = 0;
  virtual void ChannelPay(const Bill& bill) = 0;
  virtual void ConfirmPay(const std::string& productId) = 0;
  virtual void RestoreCompletedTransactions() = 0;
};
