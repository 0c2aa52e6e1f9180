// A message for the user and its icon.
#pragma once

#include <string>

namespace qmm {

// The icon of a message box.
enum class MessageIcon { None, Question, Warning, Critical };

// A message for the user, CR LF between its lines.
struct UserMessage {
    std::string text;
    MessageIcon icon = MessageIcon::None;
};

}  // namespace qmm
