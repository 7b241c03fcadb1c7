// Shares sent to one vertex from one worker add up, so they travel as one message.
#pragma once

#include "engine/combiner.h"

class PRCombiner final : public Combiner<double> {
public:
    void combine(double& old, const double& new_msg) override { old = old + new_msg; }
};
