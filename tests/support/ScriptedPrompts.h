// The prompts of the tests and the benchmarks: every box and file dialog the
// program raises is answered from answers set in advance and recorded with the
// window it was raised over. Hand it to StartMainWindow or to a dialog.
#pragma once

#include "shell/Prompts.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vbk::test {

class ScriptedPrompts : public shell::Prompts {
public:
    // Boxes with OK alone answer Ok; questions take `answers` in turn, then `question`.
    // With showOn set, each box is recorded and then really shown by showOn.
    MessageAnswer message(QWidget* owner, const shell::MessageRequest& request) override {
        messages.push_back(request);
        owners.push_back(owner);
        if (onMessage) onMessage(request);
        if (showOn != nullptr) return showOn->message(owner, request);
        if (request.buttons == MessageButtons::Ok) return MessageAnswer::Ok;
        if (answers.empty()) return question;
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // `folders` in turn, then `folder`.
    std::optional<std::string> chooseFolder(QWidget* owner, const std::string& title,
                                            const std::string& start) override {
        folderRequests.push_back(title + "|" + start);
        owners.push_back(owner);
        if (folders.empty()) return folder;
        auto next = folders.front();
        folders.pop_front();
        return next;
    }
    std::vector<std::string> chooseOpenFiles(QWidget* owner, const shell::OpenFilesRequest& request) override {
        openRequests.push_back(request);
        owners.push_back(owner);
        return openAnswer;
    }

    // The texts of the boxes, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& request : messages) out.push_back(request.text);
        return out;
    }
    // The titles of the folder choosers, in order.
    std::vector<std::string> folderTitles() const {
        std::vector<std::string> out;
        for (const auto& request : folderRequests) out.push_back(request.substr(0, request.rfind('|')));
        return out;
    }

    // What was asked. owners: the window of every box and dialog, in order.
    std::vector<shell::MessageRequest> messages;
    std::vector<QWidget*> owners;
    std::vector<std::string> folderRequests;  // "title|start folder"
    std::vector<shell::OpenFilesRequest> openRequests;
    // The answers.
    std::deque<MessageAnswer> answers;
    MessageAnswer question = MessageAnswer::No;
    std::deque<std::optional<std::string>> folders;
    std::optional<std::string> folder;
    std::vector<std::string> openAnswer;
    std::function<void(const shell::MessageRequest&)> onMessage;
    shell::Prompts* showOn = nullptr;
};

}  // namespace vbk::test
