// The pieces of a webhook that a subscriber checks: the signature, the
// subscription's rules and destinations, and an event's kind and changes.
#include <gtest/gtest.h>

#include "events/signature.h"
#include "events/subscription.h"

namespace z418kt::events {
namespace {

TEST(Webhook, SignaturesFollowStandardWebhooks) {
  // The example the Standard Webhooks description publishes.
  EXPECT_EQ(signWebhook("whsec_MfKQ9r8GKYqrTwjUPD8ILPZIo2LaLaSw", "msg_p5jXN8AQM9LWM0D4loKWxJek",
                        1614265330, R"({"test": 2432232314})"),
            "v1,g0hM9SsE+OTPJTGt/tmIKtSyZlE3uFJELVlNIOLJ1OE=");
  for (const char* bad : {"MfKQ9r8GKYqrTwjUPD8ILPZIo2LaLaSw", "whsec_", "whsec_not base64!"})
    EXPECT_THROW(signWebhook(bad, "id", 1, "{}"), std::invalid_argument) << bad;
  std::string secret = newSecret();
  EXPECT_EQ(secret.rfind("whsec_", 0), 0u);
  EXPECT_EQ(unbase64(secret.substr(6))->size(), 24u);
  EXPECT_NE(secret, newSecret());
  EXPECT_EQ(unbase64(base64(std::string("a\0b\xff", 4))), std::string("a\0b\xff", 4));
  EXPECT_FALSE(unbase64("abc"));
}

TEST(Webhook, SubscriptionsAreCheckedAndDestinationsRestricted) {
  auto problem = [](std::string url, std::vector<std::string> kinds = {},
                    std::optional<int64_t> client = {}, std::string format = "json") {
    return checkSubscription({std::move(url), std::move(kinds), client, std::move(format)});
  };
  EXPECT_EQ(problem("https://hooks.example.com/coleta?x=1"), "");
  EXPECT_EQ(problem("http://10.0.0.5:9000/e", {"coleta.criada", "coleta.excluida"}, 2), "");
  EXPECT_EQ(problem("HTTP://[::1]:8080/", {}, {}, "one-record"), "");
  for (const char* url : {"ftp://x/y", "http://", "https:///path", "http://a b/",
                          "hooks.example.com", "http://user:senha@host/"})
    EXPECT_NE(problem(url), "") << url;
  EXPECT_NE(problem("http://h/" + std::string(kMaxUrlBytes, 'a')), "");
  EXPECT_NE(problem("http://h/", {"coleta.apagada"}), "");
  EXPECT_NE(problem("http://h/", {}, 0), "");
  EXPECT_NE(problem("http://h/", {}, {}, "xml"), "");

  const std::vector<std::string> allowed = {"hooks.example.com", ".corp.example", "::1"};
  EXPECT_TRUE(destinationAllowed("https://HOOKS.example.com:8443/x", allowed));
  EXPECT_TRUE(destinationAllowed("http://erp.corp.example/x", allowed));
  EXPECT_TRUE(destinationAllowed("http://corp.example/x", allowed));
  EXPECT_TRUE(destinationAllowed("http://[::1]:9000/x", allowed));
  EXPECT_FALSE(destinationAllowed("http://evilcorp.example/x", allowed));
  EXPECT_FALSE(destinationAllowed("http://hooks.example.com.evil.io/x", allowed));
  EXPECT_FALSE(destinationAllowed("http://127.0.0.1/x", allowed));
  EXPECT_TRUE(destinationAllowed("http://127.0.0.1/x", {}));
}

TEST(Webhook, AnEventsKindAndChangesFollowFromItsStates) {
  auto state = [](int status, double weight, int pieces) {
    Json s = {{"coleta", {{"tab_status_id", status}, {"peso_real", weight}}},
              {"cargas", Json::array()}};
    for (int i = 0; i < pieces; ++i) s["cargas"].push_back({{"carga_id", i}});
    return s;
  };
  Event e;
  e.id = 12;
  e.after = state(1, 12.5, 1);
  EXPECT_EQ(e.kind(), "coleta.criada");
  e.before = state(2, 12.5, 1);  // a deleted Coleta written again
  EXPECT_EQ(e.kind(), "coleta.criada");
  e.before = state(1, 12.5, 2);
  EXPECT_EQ(e.kind(), "coleta.cargas_substituidas");
  e.after["coleta"]["peso_real"] = "12.5000";  // not a number: a change
  EXPECT_EQ(e.kind(), "coleta.alterada");
  e.after = state(1, 12.5000, 1);  // the same number however written
  EXPECT_EQ(e.toJson()["alteracoes"], Json::object());
  e.after = state(2, 13, 1);
  EXPECT_EQ(e.kind(), "coleta.excluida");
  EXPECT_EQ(e.toJson()["alteracoes"]["peso_real"], Json({{"antes", 12.5}, {"depois", 13}}));
  e.after = nullptr;
  EXPECT_EQ(e.kind(), "coleta.excluida");
  EXPECT_EQ(e.webhookId(), "evt_12");

  Subscription s;
  s.kinds = {"coleta.criada"};
  s.clientId = 2;
  Event created;
  created.after = {{"coleta", {{"cliente_id", 2}, {"tab_status_id", 1}}},
                   {"cargas", Json::array()}};
  EXPECT_TRUE(s.wants(created));
  s.clientId = 3;
  EXPECT_FALSE(s.wants(created));
  s.clientId.reset();
  s.kinds = {"coleta.excluida"};
  EXPECT_FALSE(s.wants(created));
  EXPECT_TRUE(parseState("{not json").is_null());
  // The compact state the SQLite outbox stores reads as the named one, names
  // in the same order as the object form, so a webhook body is the same.
  Json compact =
      parseState(R"([1,2,3,4,5,12.5,"Caixas",99.9,1,"2026-01-02 03:04:05",[[7,1,0.5,1.25,null]]])");
  EXPECT_EQ(compact.dump(),
            R"({"coleta":{"empresa_id":1,"cliente_id":2,"end_remetente_id":3,)"
            R"("end_destinatario_id":4,"num_volume":5,"peso_real":12.5,"txt_embalagem":"Caixas",)"
            R"("val_declarado":99.9,"tab_status_id":1,"data_emissao":"2026-01-02 03:04:05"},)"
            R"("cargas":[{"carga_id":7,"num_volume":1,"largura_m":0.5,"altura_m":1.25,)"
            R"("comprimento_m":null}]})");
  EXPECT_TRUE(parseState("[1,2]").is_null()) << "a state of another shape is no state";
  EXPECT_TRUE(parseState(R"([1,2,3,4,5,6,7,8,9,10,[1]])").is_null());
}

}  // namespace
}  // namespace z418kt::events
