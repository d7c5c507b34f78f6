// What the settings, definition and helper code asks of the application shell: message boxes
// owned by the main window. The shell implements it; tests and batch runs hand in their own.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct MessageHost {
    virtual ~MessageHost() = default;
    // A topmost box with one OK button.
    virtual void message_box(std::string_view text, std::string_view caption) = 0;
    // A topmost Yes/No question with the question icon; true when answered Yes. A host that
    // cannot ask (no window) answers No.
    virtual bool question_yes_no(std::string_view, std::string_view) { return false; }
};

// Shows nothing.
struct NullMessageHost : MessageHost {
    void message_box(std::string_view, std::string_view) override {}
};

// Keeps every box and question it is asked to show, for tests; questions get `answer`.
struct RecordingMessageHost : MessageHost {
    struct Box { std::string text, caption; bool question = false; };
    std::vector<Box> boxes;
    bool answer = false;
    void message_box(std::string_view text, std::string_view caption) override
    {
        boxes.push_back({std::string(text), std::string(caption), false});
    }
    bool question_yes_no(std::string_view text, std::string_view caption) override
    {
        boxes.push_back({std::string(text), std::string(caption), true});
        return answer;
    }
};
