// Every push service is whole: what the add form, the service's checks and the lists derive
// from is there, and each form's URL goes back to the service that made it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/text_rules.h"
#include "push/push_form.h"
#include "push/push_service.h"
#include "push/push_services.h"

namespace corvane {
namespace {

// A value of the right shape for each field, so every form can be filled in.
std::string SampleFor(PushField field) {
    switch (field) {
    case PushField::Server: return "push.example.org:8443";
    case PushField::Topic: return "home_alerts";
    case PushField::Token: return "AzyoeNSD4iJLVa0";
    case PushField::WebhookID: return "693853386302554172";
    case PushField::UserKey: return "uQiRzpo4DXghDmr9QzzfQu27cmVRsG";
    case PushField::Chats: return "@home";
    case PushField::Channel: return "ops";
    case PushField::Devices: return "phone";
    case PushField::Address: return "https://hooks.example.org/notify";
    case PushField::User: return "nas";
    case PushField::Rooms: return "#home:example.org";
    }
    return "";
}

TEST(PushRegistry, EveryServiceHasWhatItsFormAndChecksNeed) {
    ASSERT_GE(PushServices::All().size(), 9u);
    std::set<std::string_view> schemes, labels;
    for (const PushService* s : PushServices::All()) {
        SCOPED_TRACE(std::string(s->name));
        EXPECT_FALSE(s->label.empty());
        EXPECT_TRUE(labels.insert(s->label).second) << "label used twice";
        ASSERT_FALSE(s->schemes.empty());
        for (const auto scheme : s->schemes) EXPECT_TRUE(schemes.insert(scheme).second) << scheme << " taken twice";
        EXPECT_NE(s->formURL, nullptr);
        EXPECT_TRUE(s->build || (s->check && s->converse)) << "no way to send";
        EXPECT_FALSE(s->form.empty());
        std::set<PushField> fields;
        PushFormValues values;
        for (const PushFormField& f : s->form) {
            EXPECT_TRUE(fields.insert(f.field).second) << f.label << ": a field shown twice";
            EXPECT_NE(std::string(f.label), "");
            EXPECT_NE(std::string(f.hint), "");
            values[f.field] = SampleFor(f.field);
        }
        // Tokens whose shape their service checks.
        if (s->name == "slack") values[PushField::Token] = "T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX";
        if (s->name == "telegram") values[PushField::Token] = "123456:AbC-d_e";
        std::string url;
        ASSERT_NO_THROW(url = PushTargetURL(*s, values));
        EXPECT_NO_THROW(CheckNotifyURL(url)) << url;
        EXPECT_EQ(NotifyKind(url), s->name) << url;
    }
}

TEST(PushRegistry, SecretFieldsAreMaskedInEveryForm) {
    for (const PushService* s : PushServices::All())
        for (const PushFormField& f : s->form)
            if (f.field == PushField::Token || f.field == PushField::UserKey || f.field == PushField::Address) {
                EXPECT_TRUE(f.secret) << s->name << ": " << f.label;
            }
}

// Adding a service is its file, its test cases and its line in the README's table of forms.
TEST(PushRegistry, TheReadmeDescribesEveryServicesForm) {
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(file) << "README.md not found";
    const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto table = readme.find("| Service | What you type | Becomes |");
    ASSERT_NE(table, std::string::npos);
    const std::string rows = readme.substr(table, readme.find("\n\n", table) - table);
    for (const PushService* s : PushServices::All())
        EXPECT_NE(rows.find("\n| " + std::string(s->label) + " | "), std::string::npos) << s->label << " has no row";
}

TEST(PushRegistry, AFormListsTheServicesByLabel) {
    const auto list = PushServicesByLabel();
    ASSERT_EQ(list.size(), PushServices::All().size());
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_LT(AsciiLowerCase(list[i - 1]->label), AsciiLowerCase(list[i]->label));
}

}  // namespace
}  // namespace corvane
