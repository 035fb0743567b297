// korval2: the bookmaker's back-office program.
int main() { return 0; }
