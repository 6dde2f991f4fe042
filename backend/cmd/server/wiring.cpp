// Component wiring: builds every component once and hands each its peers.
