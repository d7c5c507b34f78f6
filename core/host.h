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
};

// Shows nothing.
struct NullMessageHost : MessageHost {
    void message_box(std::string_view, std::string_view) override {}
};

// Keeps every box it is asked to show, for tests.
struct RecordingMessageHost : MessageHost {
    struct Box { std::string text, caption; };
    std::vector<Box> boxes;
    void message_box(std::string_view text, std::string_view caption) override
    {
        boxes.push_back({std::string(text), std::string(caption)});
    }
};
