// The run driver grows here.
