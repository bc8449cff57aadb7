// What the plug-in written in C (sample-driver/plugins/msvc_order_plugin.c) must have got from
// the objects of a session on a printer of the sample driver, whose data it answers with; over
// the stand-in and on Windows alike.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/platform.h"
#include "plugins/msvc_order_answers.h"

namespace faxapi::testing {

// The text of units, "(null)" for none.
inline WString AnswerText(const std::uint16_t* units) {
  if (!units) return WT("(null)");
  WString text;
  for (; *units; ++units) text.push_back(static_cast<WCHAR>(*units));
  return text;
}

inline void ExpectSampleDriverAnswers(const MsvcOrderAnswers& answers, const WString& printer_name,
                                      const WString& driver_name) {
  EXPECT_EQ(answers.failed_check, 0);
  EXPECT_EQ(answers.option_flags, 46);
  EXPECT_EQ(answers.metadata_options, answers.options);
  EXPECT_NE(answers.lock, nullptr);

  EXPECT_EQ(answers.access_mode, 0);
  EXPECT_FALSE(answers.full_access);
  for (const std::uint16_t* name : {answers.printer_name, answers.given_name, answers.full_name,
                                    answers.server_qualified_name}) {
    EXPECT_EQ(AnswerText(name), printer_name);
  }
  EXPECT_EQ(AnswerText(answers.driver_name), driver_name);

  const std::vector<void*> objects = {
      answers.caps_db,        answers.lang_db,           answers.paper_db,
      answers.device_db,      answers.media_type_db,     answers.caps_db_event_hook,
      answers.gui_event_hook, answers.render_event_hook, answers.ui_event_hook};
  for (std::size_t i = 0; i < objects.size(); ++i) {
    EXPECT_NE(objects[i], nullptr) << i;
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(objects[i], objects[j]) << i << " " << j;
  }

  EXPECT_EQ(AnswerText(answers.model_name), WT("TOLVA FX-3000"));
  EXPECT_NE(answers.feature_list, nullptr);
  EXPECT_TRUE(answers.first_feature_found && answers.first_feature_item_found);
  EXPECT_FALSE(answers.reconnect_without_model);
  EXPECT_FALSE(answers.update_ext_psz);  // the session's binding has no such entry point

  EXPECT_EQ(AnswerText(answers.wording), WT("TOLVA FAX Link Folder"));
  EXPECT_EQ(AnswerText(answers.prefixed_wording), WT("To (company)"));
  EXPECT_EQ(AnswerText(answers.language), WT("english"));
  EXPECT_NE(AnswerText(answers.language_list).find(WT("english,")), WString::npos);

  EXPECT_EQ(AnswerText(answers.paper_feature), WT("papersize"));
  EXPECT_EQ(AnswerText(answers.paper_selector), WT("paperselect"));
  EXPECT_TRUE(answers.paper_size_found && answers.page_size_found && answers.offset_found);
  EXPECT_EQ(AnswerText(answers.paper_job_cmd), WT("PAPER=A4"));
  EXPECT_TRUE(answers.paper_pdl_cmd_found && answers.paper_log_id_found);
  EXPECT_EQ(answers.paper_pdl_cmd, 9);
  EXPECT_EQ(answers.paper_log_id, 4);
  EXPECT_EQ(AnswerText(answers.paper_log_str), WT("A4"));

  EXPECT_EQ(answers.devmode_size, 4840u);
  EXPECT_TRUE(answers.factory_devmode_found);
  EXPECT_EQ(AnswerText(answers.factory_devmode_name), WT("TOLVA FAX"));

  EXPECT_EQ(AnswerText(answers.media_job_cmd), WT("MEDIATYPE=PLAIN"));
  EXPECT_EQ(AnswerText(answers.media_pdl_cmd), WT("MT=0"));
  EXPECT_TRUE(answers.media_log_id_found);
  EXPECT_EQ(answers.media_log_ids[0], 1u);
  EXPECT_EQ(answers.media_log_ids[1], 0u);

  // Buffers answered by value are made where the plug-in asked, and freed by their own slot.
  EXPECT_TRUE(answers.translator_loaded);
  EXPECT_GT(answers.encoded_size, 0u);
  EXPECT_TRUE(answers.decoded_matches);
  EXPECT_TRUE(answers.text_translated);
  EXPECT_GT(answers.translated_size, 0u);
}

}  // namespace faxapi::testing
