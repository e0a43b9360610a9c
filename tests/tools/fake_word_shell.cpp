// A stand-in for PowerShell driving Microsoft Word, for the tests of WordConverter: it
// checks that it was given the converter's script, then answers as the script does.
// A document whose text holds FAIL is refused, one holding HANG is never answered, any
// other becomes "%PDF of <text> in session <number>", the number telling one start of
// the stand-in from another.
//
// Given "--echo-args" first, it prints each further argument on a line of its own, then
// "exit <code>" for a code given as "--exit CODE", and ends with that code: the tests of
// base/process.h read back what a started program received.
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

// The arguments as UTF-8, as the program under test sent them (argv would hold them in
// the ANSI code page).
std::vector<std::string> arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    out.push_back(text);
  }
  LocalFree(wide);
  return out;
}
#else
std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}
#endif

int main(int argc_narrow, char** argv_narrow) {
  const std::vector<std::string> argv = arguments(argc_narrow, argv_narrow);
  const int argc = static_cast<int>(argv.size());
  if (argc > 1 && argv[1] == "--echo-args") {
    int code = 0;
    for (int i = 2; i < argc; ++i) {
      if (argv[i] == "--exit" && i + 1 < argc)
        code = std::stoi(argv[++i]);
      else
        std::cout << "[" << argv[i] << "]\n";
    }
    std::string line;
    while (std::getline(std::cin, line)) std::cout << "read [" << line << "]\n";
    std::cout << "exit " << code << "\n" << std::flush;
    return code;
  }
  std::string script_path = argc > 1 ? argv[argc - 1] : "";
  std::ifstream script(script_path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
  if (argv[argc - 2 > 0 ? argc - 2 : 0] != "-File" ||
      text.find("ExportAsFixedFormat") == std::string::npos) {
    std::cout << "failed\tnot the converter's script: " << script_path << "\n" << std::flush;
    return 2;
  }
  const unsigned session = std::random_device{}() % 1000000;
  std::cout << "ready\n" << std::flush;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto tab = line.find('\t');
    std::ifstream in(line.substr(0, tab), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.find("HANG") != std::string::npos)
      std::this_thread::sleep_for(std::chrono::seconds(60));
    if (content.find("FAIL") != std::string::npos || tab == std::string::npos) {
      std::cout << "failed\tthe document is damaged\n" << std::flush;
      continue;
    }
    std::ofstream(line.substr(tab + 1), std::ios::binary)
        << "%PDF of " << content << " in session " << session;
    std::cout << "ok\n" << std::flush;
  }
  return 0;
}
