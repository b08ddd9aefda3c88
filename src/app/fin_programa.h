#pragma once

// "The program ends": thrown to main, which returns the code; library code never calls exit.
struct FinDelPrograma {
    int codigo = 0;
};
