// Declarations shared by the files of the engine package: a session of the
// pool and the pool itself. Not for use outside engine/.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/channel.h"
#include "engine/engine.h"
#include "engine/ort_api.h"
#include "engine/runtime.h"

namespace velt::engine {

// One runtime session with the input and output names it is run with,
// kept as null-terminated strings as long as the session lives.
struct Session {
  ort::Session* handle = nullptr;
  std::vector<std::string> inputs = {"rg"};
  std::vector<std::string> outputs = {"p_animal", "rep", "p_members"};
  std::vector<const char*> input_names;
  std::vector<const char*> output_names;

  Session() { Name(inputs, outputs); }
  Session(const Session&) = delete;  // the name pointers point into this object
  Session& operator=(const Session&) = delete;

  // Runs the session with these names from now on.
  void Name(std::vector<std::string> in, std::vector<std::string> out) {
    inputs = std::move(in);
    outputs = std::move(out);
    input_names.clear();
    output_names.clear();
    for (const std::string& s : inputs) input_names.push_back(s.c_str());
    for (const std::string& s : outputs) output_names.push_back(s.c_str());
  }
};

// The pool of a loaded Model. all and runtime are fixed after Load; free is
// thread-safe, the only state that concurrent Run calls share.
struct Model::Sessions {
  explicit Sessions(const Runtime* rt, size_t n) : runtime(rt), free(n) {}

  const Runtime* runtime;                     // the process's runtime, closed by Model::Close
  std::vector<std::unique_ptr<Session>> all;  // every session, in creation order
  base::Channel<Session*> free;               // the sessions no Run holds now
  bool owns_runtime = true;                   // Close closes the runtime (not a chain's classifier)

  // Releases every session in creation order, with its names.
  // REQUIRES: no Run under way.
  void ReleaseAll();
};

}  // namespace velt::engine
