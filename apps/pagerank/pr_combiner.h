// Shares sent to one vertex from one worker add up, so they travel as one message. The
// engine's plain sum, which the message buffers fold without a call per message.
#pragma once

#include "engine/combiner.h"

class PRCombiner final : public SumCombiner<double> {};
