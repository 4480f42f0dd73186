// The exported interface class is defined out of line so that its constructors, assignment,
// destructor and virtual table are emitted once, here, and exported with the library.
#include "tkbgroup/plugin.h"

IProcessor::IProcessor() = default;

IProcessor::IProcessor(const IProcessor&) = default;

// The interface has no state to copy.
IProcessor& IProcessor::operator=(const IProcessor&) { return *this; }

IProcessor::~IProcessor() = default;
