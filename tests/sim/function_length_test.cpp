// The cutting code stays in named steps: no function in sim/ is longer than 150 lines, counted
// from the first line of its head to its closing brace, lambdas inside it included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Function {
    std::string head;  // the text before its body, blanks folded
    int32_t firstLine = 0, lines = 0;
};

// The text with comments, string and character literals blanked, line ends kept.
std::string code_only(const std::string& text)
{
    std::string out = text;
    enum { kCode, kLine, kBlock, kString, kChar } state = kCode;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i], next = i + 1 < out.size() ? out[i + 1] : '\0';
        switch (state) {
        case kCode:
            if (c == '/' && next == '/') state = kLine;
            else if (c == '/' && next == '*') state = kBlock;
            else if (c == '"') state = kString;
            else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(out[i - 1])))) state = kChar;
            else continue;
            if (state == kLine || state == kBlock) out[i] = ' ';
            continue;
        case kLine:
            if (c == '\n') state = kCode;
            else out[i] = ' ';
            continue;
        case kBlock:
            if (c == '*' && next == '/') {
                out[i] = out[i + 1] = ' ';
                ++i;
                state = kCode;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            continue;
        case kString:
        case kChar:
            if (c == '\\') {
                out[i] = ' ';
                if (i + 1 < out.size() && out[i + 1] != '\n') out[++i] = ' ';
            } else if (c == (state == kString ? '"' : '\'')) {
                state = kCode;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            continue;
        }
    }
    return out;
}

bool starts_with_word(const std::string& s, const char* word)
{
    const size_t n = std::char_traits<char>::length(word);
    return s.compare(0, n, word) == 0 && (s.size() == n || !(std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '_'));
}

// Whether the text before a brace opens the body of a function (not a class, a namespace, an
// initialiser, a control statement or a block).
bool opens_function(std::string head)
{
    while (starts_with_word(head, "template")) {
        int depth = 0;
        size_t i = 8;
        for (; i < head.size(); ++i) {
            if (head[i] == '<') ++depth;
            else if (head[i] == '>' && --depth == 0) break;
        }
        head = i + 1 < head.size() ? head.substr(head.find_first_not_of(' ', i + 1)) : "";
    }
    for (const char* word : {"namespace", "struct", "class", "union", "enum", "extern", "if", "for", "while", "switch",
                             "do", "else", "try", "catch"})
        if (starts_with_word(head, word)) return false;
    if (head.empty() || head.back() == '=' || head.back() == ',' || head.back() == '(') return false;
    // A head without a parameter list at its top level, or with an assignment there, is a variable.
    int depth = 0;
    bool params = false;
    for (char c : head) {
        if (c == '(') params |= depth++ == 0;
        else if (c == ')') --depth;
        else if (c == '=' && depth == 0) return false;
    }
    return params;
}

// The functions defined in a source text, at namespace or class scope.
std::vector<Function> functions_of(const std::string& text)
{
    const std::string code = code_only(text);
    std::vector<Function> found;
    // The scopes open: whether each is a function's body, and where the current head starts.
    std::vector<bool> scopes;
    int32_t line = 1, functionDepth = -1, headLine = 1;
    std::string head;
    Function current;
    for (char c : code) {
        if (c == '\n') ++line;
        if (c == '{') {
            if (functionDepth < 0 && opens_function(head)) {
                functionDepth = int32_t(scopes.size());
                current = Function{head, headLine, 0};
            }
            scopes.push_back(true);
            head.clear();
        } else if (c == '}') {
            if (!scopes.empty()) scopes.pop_back();
            if (functionDepth == int32_t(scopes.size())) {
                current.lines = line - current.firstLine + 1;
                found.push_back(current);
                functionDepth = -1;
            }
            head.clear();
        } else if (c == ';') {
            head.clear();
        } else if (c == '#' && head.empty()) {
            head = "#";  // a preprocessor line is no head
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (c == '\n' && head == "#") head.clear();
            else if (!head.empty() && head.back() != ' ') head += ' ';
        } else {
            if (head.empty()) headLine = line;
            if (head != "#") head += c;
        }
        if (head.size() > 1 && head.back() == ' ' && head == std::string("# ")) head = "#";
    }
    for (Function& f : found)
        while (!f.head.empty() && f.head.back() == ' ') f.head.pop_back();
    return found;
}

std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FunctionLength, TheCounterFindsFunctionsAndTheirLines)
{
    std::string longBody;
    for (int i = 0; i < 150; ++i) longBody += "    x += 1;\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<int32_t> want;  // the lines of each function found, in order
    };
    const Case cases[] = {
        {"a function and a struct", "struct A {\n    int f() const\n    {\n        return 1;\n    }\n};\nint g(int a)\n{\n    return a;\n}\n",
         {4, 4}},
        {"a lambda counts with its function", "void f()\n{\n    auto l = [&](int v) {\n        return v;\n    };\n}\n", {6}},
        {"braces in comments and text", "// {\nvoid f()\n{\n    const char* s = \"{{\"; /* } */\n    char c = '}';\n}\n", {5}},
        {"an initialiser is no function", "const int v[] = {1, 2};\nnamespace n {\nint f() { return 0; }\n}\n", {1}},
        {"a constructor with its initialisers", "S::S(int a) : x(a), y(a)\n{\n    z = 0;\n}\n", {4}},
        {"a template", "template <int D>\nint f(int a)\n{\n    if (a) {\n        return D;\n    }\n    return 0;\n}\n", {8}},
        {"151 lines", "void f()\n{\n" + longBody.substr(0, longBody.size() - 24) + "}\n", {151}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> got;
        for (const Function& f : functions_of(c.text)) got.push_back(f.lines);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(FunctionLength, NoFunctionInTheCuttingCodeIsLongerThan150Lines)
{
    const std::filesystem::path dir = std::filesystem::path(VELMOR_SOURCE_DIR) / "sim";
    int32_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        for (const Function& f : functions_of(read_all(entry.path()))) {
            ++count;
            EXPECT_LE(f.lines, 150) << entry.path().filename().string() << ":" << f.firstLine << " " << f.head;
        }
    }
    EXPECT_GT(count, 250) << "the counter found the functions of sim/";
}

}  // namespace
